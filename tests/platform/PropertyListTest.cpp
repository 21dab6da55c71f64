#include "PropertyList.h"

#include "HostileFixtures.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

TEST(PropertyList, ReadsXmlIntoQtValues)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
  <dict>
    <key>name</key><string>brown</string>
    <key>color</key><string>90, 60, 40</string>
    <key>intensity</key><real>0.8</real>
    <key>count</key><integer>-3</integer>
    <key>on</key><true/>
  </dict>
</array>
</plist>)";
    QString error;
    const QVariant root = PropertyList::fromData(xml, &error);
    ASSERT_TRUE(root.isValid()) << error.toStdString();
    const QVariantList list = root.toList();
    ASSERT_EQ(list.size(), 1);
    const QVariantMap entry = list.front().toMap();
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("brown"));
    EXPECT_EQ(entry.value(QStringLiteral("color")).toString(), QStringLiteral("90, 60, 40"));
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("intensity")).toDouble(), 0.8);
    EXPECT_EQ(entry.value(QStringLiteral("count")).toLongLong(), -3);
    EXPECT_TRUE(entry.value(QStringLiteral("on")).toBool());
}

TEST(PropertyList, BadInputGivesAnErrorNotACrash)
{
    struct Row {
        const char *what;
        QByteArray data;
    };
    const Row rows[] = {
        {"empty", QByteArray()},
        {"not a plist", QByteArray("hello world")},
        {"truncated", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>")},
        {"deep nesting", QByteArray("<plist version=\"1.0\">") + QByteArray("<array>").repeated(200)
                             + QByteArray("</array>").repeated(200) + QByteArray("</plist>")},
    };
    for (const Row &row : rows) {
        QString error;
        EXPECT_FALSE(PropertyList::fromData(row.data, &error).isValid()) << row.what;
        EXPECT_FALSE(error.isEmpty()) << row.what;
    }
    QString error;
    EXPECT_FALSE(PropertyList::read(test::tempDir() + QStringLiteral("/missing.plist"), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, NulInAStringOrKeyAndAUidRootAreRefusedWithAReason)
{
    // libplist's string getters assert on an embedded NUL, which would end the process.
    for (const char *name : {"metadata-nul-in-string.plist", "metadata-nul-in-key.plist", "uid-root.plist"}) {
        QString error;
        EXPECT_FALSE(PropertyList::read(test::dataPath(QLatin1String(name)), &error).isValid()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    // The same in XML, where a NUL can only come as a character reference.
    const QByteArray xml = "<plist version=\"1.0\"><dict><key>a</key><string>x&#0;y</string></dict></plist>";
    QString error;
    const QVariant value = PropertyList::fromData(xml, &error);
    if (value.isValid())
        EXPECT_FALSE(value.toMap().value(QStringLiteral("a")).toString().contains(QChar(0)));
    else
        EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, DeepNestingIsRefusedBeforeParsingWithoutACrash)
{
    // Depths count from the root (0); a value deeper than 64 is refused.
    struct Row {
        const char *what;
        QByteArray data;
        bool valid;
    };
    // Each level an array holding the next one twice: 2^40 nodes once every reference is
    // copied, from a file of a few hundred bytes.
    QList<QList<quint32>> doubling;
    for (quint32 i = 0; i < 40; ++i)
        doubling << QList<quint32>{i + 1, i + 1};
    doubling << QList<quint32>{};
    const Row rows[] = {
        {"binary, 64 deep", test::deepBinaryPlist(64), true},
        {"binary, 65 deep", test::deepBinaryPlist(65), false},
        {"binary, 40000 deep", test::deepBinaryPlist(40000), false},
        {"binary, a cycle", test::binaryPlist({{1}, {0}}), false},
        {"binary, shared arrays", test::binaryPlist(doubling), false},
        {"xml, 200000 deep", QByteArray("<plist version=\"1.0\">") + QByteArray("<array>").repeated(200000)
                                 + QByteArray("</array>").repeated(200000) + QByteArray("</plist>"), false},
        {"xml, 64 deep with comments and empty arrays",
         QByteArray("<plist version=\"1.0\"><!-- <array><array> -->") + QByteArray("<array><array/>").repeated(64)
             + QByteArray("<integer>1</integer>") + QByteArray("</array>").repeated(64) + QByteArray("</plist>"),
         true},
    };
    for (const Row &row : rows) {
        QString error;
        const QVariant value = PropertyList::fromData(row.data, &error);
        EXPECT_EQ(value.isValid(), row.valid) << row.what << ": " << error.toStdString();
        if (!row.valid) {
            EXPECT_FALSE(error.isEmpty()) << row.what;
        }
    }
    // The innermost value of the deepest accepted list is there.
    QVariant v = PropertyList::fromData(test::deepBinaryPlist(64));
    for (int i = 0; i < 64; ++i)
        v = v.toList().value(0);
    EXPECT_EQ(v.toLongLong(), 1);
}
