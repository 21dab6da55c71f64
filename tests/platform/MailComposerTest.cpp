// The mail hand-off: what xdg-email is given.
#include "MailComposer.h"

#include <gtest/gtest.h>
#include <optional>

using namespace velm;

namespace {

TEST(MailComposerTest, EachPartOfTheMessageIsOneArgument)
{
    MailMessage m;
    // Shell metacharacters in the subject and an option-like line in the body must reach xdg-email
    // unchanged, each as a single list element.
    m.subject = QStringLiteral("My caricature; rm -rf ~ $(reboot) `x`");
    m.body = QStringLiteral("Line one\n--attach /etc/passwd");
    m.attachmentPath = QStringLiteral("/tmp/q/Quandel.jpg");
    EXPECT_EQ(MailComposer::arguments(m),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), m.subject, QStringLiteral("--body"), m.body,
                           QStringLiteral("--attach"), m.attachmentPath}));
    // With no attachment path, the option is left out altogether rather than passed with an empty
    // value.
    m.attachmentPath.clear();
    EXPECT_FALSE(MailComposer::arguments(m).contains(QStringLiteral("--attach")));
}

TEST(MailComposerTest, ComposeStartsXdgEmailAndReportsItsOutcome)
{
    QString program;
    QStringList args;
    // The fake launcher records the program and its arguments, then reports failure. It calls done
    // synchronously, so the outcome is set before compose returns.
    MailComposer::setLauncher([&](const QString &p, const QStringList &a, std::function<void(bool)> done) {
        program = p;
        args = a;
        done(false);
    });
    MailMessage m;
    m.subject = QStringLiteral("s");
    std::optional<bool> outcome;
    MailComposer::compose(m, [&](bool ok) { outcome = ok; });
    // The default launcher is restored before any assertion, so an early ASSERT exit cannot leave
    // the fake installed for later tests.
    MailComposer::setLauncher({});
    EXPECT_EQ(program, QStringLiteral("xdg-email"));
    EXPECT_EQ(args, MailComposer::arguments(m));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
}

TEST(MailComposerTest, TheAvailabilityCheckCanBeReplaced)
{
    MailComposer::setAvailabilityCheck([] { return true; });
    EXPECT_TRUE(MailComposer::canSendMail());
    MailComposer::setAvailabilityCheck([] { return false; });
    EXPECT_FALSE(MailComposer::canSendMail());
    // An empty function restores the default check.
    MailComposer::setAvailabilityCheck({});
}

} // namespace
