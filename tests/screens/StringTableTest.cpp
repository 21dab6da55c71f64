/*
 * Checks the string table and the device options: `parse` reads a strings file into a hash and
 * counts what it kept, `fill` puts arguments into `%` placeholders, `text` looks keys up in the
 * bundle's table, and `DeviceArguments::take` turns command-line options into a device profile.
 * `take` removes the options it reads from the list and leaves the rest, or fills an error on bad
 * input.
 */
#include "DeviceArguments.h"
#include "StringTable.h"

#include <QHash>
#include <gtest/gtest.h>

using velm::ui::StringTable;

TEST(StringTableTest, ParsesEntriesCommentsAndEscapesAndSkipsBrokenLines)
{
    QHash<QString, QString> t;
    const int n = StringTable::parse(QStringLiteral(
                                         "/* a comment\n over lines */\n"
                                         "\"ok\" = \"OK\";\n"
                                         "// a line comment\n"
                                         "\"quote\" = \"say \\\"hi\\\"\\nnow\";\n"
                                         "\"broken\" = \"no end\n"
                                         "\"after\"=\"fine\";\n"
                                         "\"empty\" = \"\";\n"),
                                     &t);
    // Four entries are kept: `ok`, `quote`, `after` and `empty`. The unclosed `broken` line is
    // dropped, yet `after` on the next line still parses, so one broken line does not swallow the
    // one after it.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(t.value(QStringLiteral("ok")), QStringLiteral("OK"));
    // The `\"` and `\n` escapes become a real quote and a real newline.
    EXPECT_EQ(t.value(QStringLiteral("quote")), QStringLiteral("say \"hi\"\nnow"));
    EXPECT_EQ(t.value(QStringLiteral("after")), QStringLiteral("fine"));
    // An empty value is still an entry; `contains` is used because `value` would also read empty
    // for a missing key.
    EXPECT_TRUE(t.contains(QStringLiteral("empty")));
    EXPECT_FALSE(t.contains(QStringLiteral("broken")));
}

TEST(StringTableTest, PlaceholdersAreFilledInOrderByOurOwnCode)
{
    EXPECT_EQ(StringTable::fill(QStringLiteral("%@ filter"), {QStringLiteral("Pendral")}), QStringLiteral("Pendral filter"));
    // `%i` takes a number and `%@` takes text, both from the same argument list, in order.
    EXPECT_EQ(StringTable::fill(QStringLiteral("%i faces, %@"), {6, QStringLiteral("pick")}), QStringLiteral("6 faces, pick"));
    // `%%` gives one literal percent sign and uses up no argument.
    EXPECT_EQ(StringTable::fill(QStringLiteral("100%% %@"), {QStringLiteral("sure")}), QStringLiteral("100% sure"));
    // Text from outside never acts as a format: its own "%@" and "%n" stay as they are.
    EXPECT_EQ(StringTable::fill(QStringLiteral("hello %@"), {QStringLiteral("%@ %n %s")}), QStringLiteral("hello %@ %n %s"));
    // A placeholder with no argument left becomes empty text.
    EXPECT_EQ(StringTable::fill(QStringLiteral("%@ and %@"), {QStringLiteral("one")}), QStringLiteral("one and "));
}

TEST(StringTableTest, TheBundlesTableAnswersAndAMissingKeyReadsAsItself)
{
    // The bundle's own table, not the hash built above, answers here.
    EXPECT_EQ(StringTable::text(QStringLiteral("ok")), QStringLiteral("OK"));
    EXPECT_FALSE(StringTable::text(QStringLiteral("choose message with camera")).isEmpty());
    EXPECT_EQ(StringTable::text(QStringLiteral("no such key here")), QStringLiteral("no such key here"));
}

TEST(DeviceArgumentsTest, ProfilesFromTheCommandLine)
{
    // Each row holds the arguments, whether `take` succeeds, and, on success, the profile's kind,
    // height in points, scale, and the arguments left after `take`.
    const struct {
        QStringList args;
        bool ok;
        bool tablet;
        double height, scale;
        QStringList rest;
    } rows[] = {
        {{"quandel"}, true, false, 480, 2, {"quandel"}},
        {{"quandel", "--device", "tablet"}, true, true, 1024, 1, {"quandel"}},
        {{"quandel", "--device=phone-long", "--scale", "3", "--x"}, true, false, 568, 3, {"quandel", "--x"}},
        {{"quandel", "--device", "watch"}, false, false, 0, 0, {}},
        {{"quandel", "--device"}, false, false, 0, 0, {}},
        {{"quandel", "--scale", "nan"}, false, false, 0, 0, {}},
        {{"quandel", "--scale", "0"}, false, false, 0, 0, {}},
    };
    for (const auto &r : rows) {
        QStringList args = r.args;
        QString error;
        const auto p = velm::ui::DeviceArguments::take(args, &error);
        // On failure only the error text is checked; what is left of the arguments is not.
        ASSERT_EQ(p.has_value(), r.ok) << r.args.join(QLatin1Char(' ')).toStdString();
        if (!r.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(p->isTablet(), r.tablet);
        EXPECT_EQ(p->screenPoints.height(), r.height);
        EXPECT_EQ(p->screenScale(), r.scale);
        // The unknown `--x` stays, while `--device` and `--scale` with their values are removed.
        EXPECT_EQ(args, r.rest);
    }
}
