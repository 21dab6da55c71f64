// The depth and size check in front of libplist, against libplist itself: a list the check
// passes must come out of libplist (when it builds anything) as deep and as large as the check
// measured, so within the limits; a list the check refuses must be one that libplist refuses
// too or builds over the limits. Refused lists are given to libplist only where the check, run
// with wider limits, shows they are small enough to build safely. The check measures what
// libplist builds while it parses: an XML dictionary's repeated key then drops the earlier
// value from the tree, so there the tree may come out smaller; a binary one keeps both.
#include "PropertyList.h"
#include "PropertyListShape.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <plist/plist.h>

namespace {

struct Tree {
    int depth = 0;
    quint64 nodes = 0;
};

// libplist's tree measured without recursion; a dictionary's keys are nodes of it.
Tree measure(plist_t root)
{
    Tree t;
    std::vector<std::pair<plist_t, int>> todo{{root, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        ++t.nodes;
        t.depth = std::max(t.depth, depth);
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i)
                todo.emplace_back(plist_array_get_item(node, i), depth + 1);
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                plist_t value = nullptr;
                plist_dict_next_item(node, it, nullptr, &value);
                if (!value)
                    break;
                ++t.nodes;  // its key
                t.depth = std::max(t.depth, depth + 1);
                todo.emplace_back(value, depth + 1);
            }
            free(it);
        }
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using velm::PropertyList;
    using Verdict = velm::PropertyListShape::Verdict;
    if (size == 0 || qint64(size) > PropertyList::kMaxFileBytes)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const velm::PropertyListShape shape
        = velm::measurePropertyList(bytes, PropertyList::kMaxDepth, PropertyList::maxNodes(qint64(size)));
    const velm::PropertyListShape wide = velm::measurePropertyList(bytes, 2000, 200000);
    const bool binary = bytes.startsWith("bplist00");
    // A binary trailer that the check refuses may make libplist read outside the data.
    const bool safe = shape.verdict == Verdict::Fine || wide.verdict == Verdict::Fine
        || (wide.verdict == Verdict::Malformed && (!binary || wide.nodes > 0));
    if (!safe)
        return 0;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char *>(data), uint32_t(size), &root);
    if (!root)
        return 0;  // refused by libplist too (or a value the check does not read)
    const Tree t = measure(root);
    plist_free(root);
    // The tree libplist built, as measured by the check.
    const auto matches = [&](const velm::PropertyListShape &m) {
        if (binary)
            return t.depth == m.depth && t.nodes == m.nodes;
        return t.depth <= m.depth && t.nodes <= m.nodes;
    };
    if (shape.verdict == Verdict::Fine) {
        if (t.depth > PropertyList::kMaxDepth || t.nodes > PropertyList::maxNodes(qint64(size)))
            __builtin_trap();  // past the check and over the limits
        if (!matches(shape))
            __builtin_trap();  // the check followed another tree
        return 0;
    }
    // Refused, yet libplist builds a tree: only right when it built more than the limits allow.
    if (shape.verdict == Verdict::Malformed || wide.verdict != Verdict::Fine || !matches(wide))
        __builtin_trap();
    if (wide.depth <= PropertyList::kMaxDepth && wide.nodes <= PropertyList::maxNodes(qint64(size)))
        __builtin_trap();
    return 0;
}
