/*
 * Drives ReviewRequest through Settings alone: every ReviewRequest is built fresh, so the counters
 * carry over only through kCountKey and kNextCountKey. Each shouldAskForReview call counts one
 * result and reports due once the count reaches the next-request count, which is 10 on first use.
 * answer shows the question and presses a button. Button 0 moves the next request ten results on,
 * button 1 opens the store's review page and records the bundle version as reviewed, and button 2
 * stops every later request. The table subclass swaps in a temporary bundle so the review title
 * can be made empty or left out.
 */
#include "NoticeTestSupport.h"
#include "ReviewRequest.h"

#include "TempBundle.h"

#include <QFile>
#include <limits>

using namespace velm;
using namespace velm::test;

namespace {

// A host and a product id that form a valid review address; the last test shows that malformed
// ones make the request never due.
const ReviewRequest::Store kStore{QStringLiteral("store.example.com"), QStringLiteral("123456789")};

class ReviewRequestTest : public NoticeTest {
protected:
    // Counts n results; the answers in order.
    QList<bool> count(int n)
    {
        QList<bool> answers;
        for (int i = 0; i < n; ++i)
            answers << ReviewRequest(kStore).shouldAskForReview();
        return answers;
    }
    // Shows the question and answers it with a button index.
    void answer(int index)
    {
        (new ReviewRequest(kStore))->askForReview();
        ui::PromptView *alert = onlyPrompt();
        ASSERT_NE(alert, nullptr);
        alert->dismissWithClickedButtonIndex(index, false);
        scheduler->advance(1);
    }
};

// Results one to nine are not due; the tenth and eleventh both are, because the request stays due
// until answered. Afterwards the next count is still 10 and the stored count is 11.
TEST_F(ReviewRequestTest, DueFromTheTenthResultUntilAnswered)
{
    const QList<bool> answers = count(11);
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(answers[i]) << "result " << i + 1;
    EXPECT_TRUE(answers[9]);
    EXPECT_TRUE(answers[10]);
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kNextCountKey)).toLongLong(), 10);
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kCountKey)).toLongLong(), 11);
}

// Reminding at result 10 makes result 20 the next one due: results 11 to 19 are not, and nothing
// is opened.
TEST_F(ReviewRequestTest, RemindMeAtTenMovesTheNextRequestToTwenty)
{
    ASSERT_TRUE(count(10).last());
    answer(0);
    const QList<bool> answers = count(10);  // results 11 to 20
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(answers[i]) << "result " << i + 11;
    EXPECT_TRUE(answers[9]);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(ReviewRequestTest, RateItOpensTheReviewPageAndSilencesThisVersionOnly)
{
    ASSERT_TRUE(count(10).last());
    answer(1);
    // The store scheme has no handler on this desktop: the same host, path and query over https.
    ASSERT_EQ(opened.urls.size(), 1);
    // Host and id come from kStore and are placed in the query as id=123456789.
    EXPECT_EQ(opened.urls.first().toString(),
              QStringLiteral("https://store.example.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
                             "?type=Purple+Software&id=123456789"));
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kReviewedForVersionKey)).toString(), ReviewRequest::bundleVersion());

    const qint64 before = Settings::value(QLatin1String(ReviewRequest::kCountKey)).toLongLong();
    // Once this version is reviewed, results are neither due nor counted.
    EXPECT_EQ(count(5), QList<bool>(5, false));
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kCountKey)).toLongLong(), before) << "not counted";

    // A new version: neither counter was reset, so the very next result is due.
    Settings::setValue(QLatin1String(ReviewRequest::kReviewedForVersionKey), QStringLiteral("0.9"));
    EXPECT_TRUE(ReviewRequest(kStore).shouldAskForReview());
}

// After "don't ask", even a changed reviewed version leaves all 20 following results not due, and
// nothing is opened.
TEST_F(ReviewRequestTest, DontAskWinsOverEveryOtherKey)
{
    ASSERT_TRUE(count(10).last());
    answer(2);
    Settings::setValue(QLatin1String(ReviewRequest::kReviewedForVersionKey), QStringLiteral("0.9"));
    EXPECT_EQ(count(20), QList<bool>(20, false));
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(ReviewRequestTest, WithoutAStorePageTheRequestIsNeverDue)
{
    // Cases: no store, a host without an id, an id without a host, a host carrying path and query
    // characters, and an id carrying &. Settings are cleared for each case, so none of them
    // inherits a count.
    for (const ReviewRequest::Store &store : {ReviewRequest::Store{}, ReviewRequest::Store{QStringLiteral("store.example.com"), {}},
                                              ReviewRequest::Store{{}, QStringLiteral("123")},
                                              ReviewRequest::Store{QStringLiteral("evil.com/x?"), QStringLiteral("123")},
                                              ReviewRequest::Store{QStringLiteral("store.example.com"), QStringLiteral("12&a=b")}}) {
        Settings::clear();
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(ReviewRequest(store).shouldAskForReview()) << qPrintable(store.webHost) << " " << qPrintable(store.productId);
        EXPECT_FALSE(Settings::contains(QLatin1String(ReviewRequest::kCountKey)));
        EXPECT_FALSE(ReviewRequest::reviewUrl(store).isValid());
    }
}

TEST_F(ReviewRequestTest, StoredCountersThatAreNotNumbersCountAsAbsentAndCountsSaturate)
{
    // Strings that are not numbers are read as if absent: the first call writes 10 as the next
    // count and 1 as the count, and reports not due.
    Settings::setValue(QLatin1String(ReviewRequest::kNextCountKey), QStringLiteral("ten"));
    Settings::setValue(QLatin1String(ReviewRequest::kCountKey), QStringLiteral("many"));
    EXPECT_FALSE(ReviewRequest(kStore).shouldAskForReview());
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kNextCountKey)).toLongLong(), 10) << "a first count";
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kCountKey)).toLongLong(), 1);

    // At the qint64 maximum the count stays at the maximum instead of wrapping, and being past the
    // next count it is due.
    Settings::setValue(QLatin1String(ReviewRequest::kCountKey), std::numeric_limits<qint64>::max());
    EXPECT_TRUE(ReviewRequest(kStore).shouldAskForReview());
    EXPECT_EQ(Settings::value(QLatin1String(ReviewRequest::kCountKey)).toLongLong(), std::numeric_limits<qint64>::max());
}

// Points the bundle at a temporary folder so writeTable can replace Localizable.strings. TearDown
// restores the root and reloads the table so that later tests see the real texts.
class ReviewRequestTableTest : public ReviewRequestTest {
protected:
    void SetUp() override
    {
        ReviewRequestTest::SetUp();
        previousRoot = Bundle::root();
        Bundle::setRoot(tempDir());
    }
    void TearDown() override
    {
        Bundle::setRoot(previousRoot);
        ui::StringTable::reload();
        ReviewRequestTest::TearDown();
    }
    void writeTable(const QByteArray &text)
    {
        QFile f(Bundle::root() + QStringLiteral("/Localizable.strings"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Reloaded right away so the next ReviewRequest sees the new table.
        ui::StringTable::reload();
    }
    QString previousRoot;
};

TEST_F(ReviewRequestTableTest, AnEmptyTitleStopsTheCountingButAMissingOneDoesNot)
{
    // An empty review title leaves all twelve results not due and stores no count at all.
    writeTable("\"review request title\" = \"\";\n");
    EXPECT_EQ(count(12), QList<bool>(12, false));
    EXPECT_FALSE(Settings::contains(QLatin1String(ReviewRequest::kCountKey)));

    // A table without the key replaces the file; the request counts again and is due at the tenth
    // result.
    writeTable("\"other\" = \"x\";\n");
    EXPECT_TRUE(count(10).last());
}

} // namespace
