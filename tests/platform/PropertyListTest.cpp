#include "PropertyList.h"
#include "PropertyListShape.h"

#include "HostileFixtures.h"
#include "TestEnvironment.h"
#include "Watchdog.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace velm;

// Calls of plist_array_get_item from the code under test: the test is linked with
// --wrap=plist_array_get_item, which routes them here. Past a thousand of them no item is
// given, so that a read by index fails at once rather than walking a long array a million
// times.
static std::atomic<qint64> g_itemsByIndex{0};
extern "C" plist_t __real_plist_array_get_item(plist_t node, uint32_t n);
extern "C" plist_t __wrap_plist_array_get_item(plist_t node, uint32_t n)
{
    if (++g_itemsByIndex > 1000)
        return nullptr;
    return __real_plist_array_get_item(node, n);
}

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

TEST(PropertyList, OnlyARegularFileWithinTheCapIsRead)
{
    const QString dir = test::tempDir();
    const QString fifo = dir + QStringLiteral("/fifo.plist");
    const QString zero = dir + QStringLiteral("/zero.plist");
    ASSERT_TRUE(test::makeFifoAndDevice(fifo, zero));
    const QString regular = dir + QStringLiteral("/list.plist");
    const QByteArray xml = "<plist version=\"1.0\"><array><integer>7</integer></array></plist>";
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    struct Row {
        QString path;
        qint64 cap;
        bool read;
        const char *reason;
    };
    const Row rows[] = {
        {fifo, PropertyList::kMaxFileBytes, false, "not a regular file"},
        {zero, PropertyList::kMaxFileBytes, false, "not a regular file"},
        {regular, xml.size() - 1, false, "too large"},
        {regular, xml.size(), true, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString() + " within " + std::to_string(row.cap));
        QString error;
        QVariant value;
        EXPECT_TRUE(test::endsWithoutBlocking(row.path, [&] { value = PropertyList::read(row.path, &error, row.cap); }))
            << "the read blocked";
        EXPECT_EQ(value.isValid(), row.read);
        EXPECT_TRUE(error.contains(QLatin1String(row.reason))) << error.toStdString();
        if (row.read) {
            EXPECT_EQ(value, QVariant(QVariantList{qint64(7)}));
        }
    }
}

TEST(PropertyList, ALongArrayReadsWholeAndInOrder)
{
    // One array of a million members, member i the integer i. libplist keeps an array as a
    // list that reading item i by index walks from its start, so reading a long array by index
    // takes time in the square of its length: the read must walk it once, with the iterator,
    // and never ask for an item by its index.
    const quint32 count = 1'000'000;
    const QByteArray data = test::distinctArrayBinaryPlist(count);
    g_itemsByIndex = 0;
    QString error;
    const QVariant value = PropertyList::fromData(data, &error);
    ASSERT_TRUE(value.isValid()) << error.toStdString();
    const QVariantList list = value.toList();
    ASSERT_EQ(list.size(), qsizetype(count));
    qsizetype misplaced = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        misplaced += list[i] != QVariant(qint64(i));
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(g_itemsByIndex.load(), 0);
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

namespace {

// A string literal with any NUL bytes in it.
template <size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

struct LibplistTree {
    bool built = false;
    int depth = 0;
    quint64 nodes = 0;
};

// What libplist itself builds from data: its tree's depth and nodes (a dictionary's keys
// included). Only for small, shallow inputs: libplist recurses once a level.
LibplistTree libplistTree(const QByteArray &data)
{
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    LibplistTree t;
    if (!root)
        return t;
    t.built = true;
    QList<QPair<plist_t, int>> todo{{root, 0}};
    while (!todo.isEmpty()) {
        const auto [node, depth] = todo.takeLast();
        ++t.nodes;
        t.depth = std::max(t.depth, depth);
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                todo.append({plist_array_get_item(node, i), depth + 1});
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (plist_t value = nullptr;; value = nullptr) {
                plist_dict_next_item(node, it, nullptr, &value);
                if (!value)
                    break;
                ++t.nodes;
                todo.append({value, depth + 1});
            }
            std::free(it);
        }
    }
    plist_free(root);
    return t;
}

} // namespace

TEST(PropertyList, CraftedListsAreRefusedBeforeLibplistBuildsThem)
{
    // Each crashed the process in libplist, or took seconds and gigabytes, past a check that
    // read the bytes by a simpler grammar than libplist's.
    struct Row {
        const char *what;
        QByteArray data;
        const char *error;
    };
    const Row rows[] = {
        // A quoted '>' ends no tag for libplist: each is an open array, not an empty one.
        {"xml, 600000 levels of <array a=\"/>\">", test::nestedXmlPlist("<array a=\"/>\">", 600000),
         "nested too deeply"},
        {"xml, 500000 levels of <array a=\"></array>\">", test::nestedXmlPlist("<array a=\"></array>\">", 500000),
         "nested too deeply"},
        // libplist reads counts up to 32768 bytes wide.
        {"binary, 100000 deep with 16-byte counts", test::deepBinaryPlist(100000, 16), "nested too deeply"},
        // 706 bytes, 4 million nodes once libplist has copied each shared level.
        {"binary, 22 levels each referring twice to the next", test::doublingBinaryPlist(22, 16),
         "repeats its objects too often"},
    };
    EXPECT_EQ(rows[3].data.size(), 706);
    for (const Row &row : rows) {
        QString error;
        EXPECT_FALSE(PropertyList::fromData(row.data, &error).isValid()) << row.what;
        EXPECT_TRUE(error.contains(QLatin1String(row.error))) << row.what << ": " << error.toStdString();
    }
}

TEST(PropertyList, TheDepthLimitHoldsWhateverTheSyntax)
{
    struct Row {
        const char *what;
        QByteArray data;
        bool valid;
    };
    const QByteArray leaf = "<integer>1</integer>";
    const Row rows[] = {
        {"xml, 64 deep, quoted '/>'",
         test::nestedXmlPlist("<array a=\"/>\">", 64, leaf + QByteArray("</array>").repeated(64)), true},
        {"xml, 65 deep, quoted '/>'",
         test::nestedXmlPlist("<array a=\"/>\">", 65, leaf + QByteArray("</array>").repeated(65)), false},
        {"xml, 64 deep, quoted end tag",
         test::nestedXmlPlist("<array a=\"></array>\">", 64, leaf + QByteArray("</array>").repeated(64)), true},
        {"xml, 65 deep, quoted end tag",
         test::nestedXmlPlist("<array a=\"></array>\">", 65, leaf + QByteArray("</array>").repeated(65)), false},
        {"xml, 65 deep in dictionaries",
         test::nestedXmlPlist("<dict><key>k</key>", 65, leaf + QByteArray("</dict>").repeated(65)), false},
        {"binary, 64 deep, 16-byte counts", test::deepBinaryPlist(64, 16), true},
        {"binary, 65 deep, 16-byte counts", test::deepBinaryPlist(65, 16), false},
        {"binary, 65 deep, 32768-byte counts", test::deepBinaryPlist(65, 32768), false},
        {"binary, 64 deep, 32768-byte counts", test::deepBinaryPlist(64, 32768), true},
        // 2^12 - 1 nodes from 11 levels are within the bound (a node a byte, and 4096); the
        // 2^17 - 1 of 16 levels are not.
        {"binary, 11 doubling levels", test::doublingBinaryPlist(11), true},
        {"binary, 16 doubling levels", test::doublingBinaryPlist(16), false},
    };
    for (const Row &row : rows) {
        QString error;
        const QVariant value = PropertyList::fromData(row.data, &error);
        EXPECT_EQ(value.isValid(), row.valid) << row.what << ": " << error.toStdString();
        if (!row.valid) {
            EXPECT_FALSE(error.isEmpty()) << row.what;
        }
        // Refused by the check itself, before libplist builds the tree.
        const PropertyListShape shape
            = measurePropertyList(row.data, PropertyList::kMaxDepth, PropertyList::maxNodes(row.data.size()));
        EXPECT_EQ(shape.verdict == PropertyListShape::Verdict::Fine, row.valid) << row.what;
    }
    // The innermost value of the deepest accepted lists is there.
    for (const QByteArray &data : {rows[0].data, rows[5].data}) {
        QVariant v = PropertyList::fromData(data);
        for (int i = 0; i < 64; ++i)
            v = v.toList().value(0);
        EXPECT_EQ(v.toLongLong(), 1);
    }
}

TEST(PropertyList, TheCheckMeasuresTheTreeLibplistBuilds)
{
    // libplist's XML grammar at its edges: where it builds a tree, the check must find the same
    // depth and nodes; where the check calls a list malformed, libplist must build nothing.
    const QByteArray cases[] = {
        raw("<array a=\"/>\"><true/></array>"),
        raw("<array a=\"/>\"><true/>"),
        raw("<array/><true/><array><false/></array><true/>"),
        raw("<array></array><array><array>"),
        raw("<plist><string>x</string> trailing <<<"),
        raw("<dict><key>a</key></dict>"),
        raw("<dict><key>a</key><key>b</key></dict>"),
        raw("<dict><key>a</key><key>b</key><true/></dict>"),
        raw("<dict><true/></dict>"),
        raw("<dict><key/><true/></dict>"),
        raw("<array><dict><key>CF$UID</key><integer>5</integer></dict></array>"),
        raw("<array><key>k</key><key/></array>"),
        raw("<array>x<true/></array>"),
        raw("<array><plist><true/></plist><true/></array>"),
        raw("<array><plist></plist><true/></array>"),
        raw("<dict><plist><key>a</key></plist><true/></dict>"),
        raw("<plist><array/></plist><array><true/></array>"),
        raw("<array/><plist><true/></plist>"),
        raw("<array><!-- <array> --><true/><?pi <array> ?></array>"),
        raw("<array><![CDATA[<array>]]></array>"),
        raw("<array><string><![CDATA[</string>]]></string><string><!-- </string> --></string></array>"),
        raw("<array><string>a\"<\"</string></array>"),
        raw("<array\"x y\">\"><true/></array>"),
        raw("<array x=\"a\"b=\"<\"><true/></array>"),
        raw("<array x=\">\"/><true/>"),
        raw("<array/ ><true/>"),
        raw("<!DOCTYPE plist [ <!ELEMENT x \"]>\" > ]><array><true/></array>"),
        raw("<!DOCTYPE x \"a>b\"><array><true/></array>"),
        raw("<!DOCTYPE x a>b><array><true/></array>"),
        raw("<?xml a=\"?>\"?><array><true/></array>"),
        raw("<?xml a=\"?>?><array><true/></array>"),
        raw("<?>\n<array><true/></array>"),
        raw("<!-->--><array><array/></array>"),
        raw("<array><true/><!-- \"--> --></array>"),
        raw("<array><true x=\"</true>\"/><integer x=\">\">1</integer ></array>"),
        raw("<array><true/></array/>"),
        raw("<array\0zz><array/></array\0y>"),
        raw("<array><string\0x>a</string\0y></array>"),
        raw("<array><string\0x>a</string></array>"),
        raw("<array><string\0x>a</string\0></array>"),
        raw("<array><string>x</ string></array>"),
        raw("<array><string>x</string \t\n></array>"),
        raw("<true/><array>"),
        raw("bplist01<array><true/></array>"),
    };
    // And binary ones: a shared subtree met again deeper down (its height must count its
    // leaves and the shared subtrees inside it), a cycle, wide counts.
    const QByteArray binaryCases[] = {
        test::binaryPlist({{1, 2}, {3}, {1}, {}}),
        test::binaryPlist({{1, 2, 4}, {3}, {1}, {}, {2}}),
        test::binaryPlist({{1}, {2}, {1}}),
        test::doublingBinaryPlist(6, 16),
        test::deepBinaryPlist(5, 32768),
    };
    QList<QByteArray> all(std::begin(cases), std::end(cases));
    all += QList<QByteArray>(std::begin(binaryCases), std::end(binaryCases));
    for (const QByteArray &data : all) {
        const PropertyListShape shape = measurePropertyList(data, PropertyList::kMaxDepth, 1000);
        const LibplistTree tree = libplistTree(data);
        const std::string what = QByteArray(data).replace('\0', "\\0").toStdString();
        if (tree.built) {
            // (No case repeats a dictionary key: in XML, libplist then drops the earlier value.)
            EXPECT_EQ(shape.verdict, PropertyListShape::Verdict::Fine) << what;
            EXPECT_EQ(shape.depth, tree.depth) << what;
            EXPECT_EQ(shape.nodes, tree.nodes) << what;
        } else {
            EXPECT_NE(shape.verdict, PropertyListShape::Verdict::Fine) << what;
        }
    }
}

TEST(PropertyList, TheBundlesAndTheLibrarysListsStillRead)
{
    QStringList paths;
    for (const char *name : {"Colors.plist", "VelmFilters.plist"})
        paths << QStringLiteral(VELM_TEST_DATA_DIR "/../../resources/static/") + QLatin1String(name);
    for (const char *name : {"entry.plist", "entry-binary.plist"})
        paths << QStringLiteral(VELM_TEST_DATA_DIR "/../fuzz/seeds/metadata/") + QLatin1String(name);
    for (const QString &path : paths) {
        QString error;
        const QVariant value = PropertyList::read(path, &error);
        ASSERT_TRUE(value.isValid()) << path.toStdString() << ": " << error.toStdString();
        // The same list as libplist writes it in binary (shared keys and values) reads the same.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
        ASSERT_TRUE(root);
        char *binary = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &binary, &length);
        plist_free(root);
        const QByteArray converted(binary, qsizetype(length));
        plist_to_bin_free(binary);
        EXPECT_EQ(PropertyList::fromData(converted, &error), value) << path.toStdString() << ": " << error.toStdString();
    }
}
