#pragma once
// The shape of the tree that libplist (2.2) would build from a property list, found from the
// bytes alone, without recursion and in time linear in their size, so that a list nested too
// deeply or growing too large is refused before libplist sees it: libplist's parsers and its
// tree destructor recurse once a level, and its binary parser builds a copy of a shared object
// for every reference to it, so a few hundred bytes can become millions of nodes.
//
// Each format is read by libplist's own grammar, quirks included, so that the tree measured is
// the tree libplist builds:
// - XML: comments, CDATA sections, processing instructions, DOCTYPE (with an internal subset),
//   attributes in double quotes (which may hold '>' or '<'), self-closing tags, names cut at a
//   NUL byte as libplist's C strings are, <plist> elements that add no node, a dictionary key
//   held until its value, and parsing that stops once the root value ends.
// - Binary ("bplist00"): offsets, references and counts of every width libplist reads (widths
//   over 8 bytes count by their last 8), arrays, sets and dictionaries (keys included) followed
//   through every reference, a shared object counted once for each.
//
// Thread safety: a pure function; any thread.
#include <QByteArray>
#include <QtGlobal>

namespace velm {

struct PropertyListShape {
    enum class Verdict {
        Fine,       // libplist may parse the list: its tree stays within the limits
        TooDeep,    // a node (the root is at depth 0) deeper than the depth limit, or a cycle
        TooLarge,   // more nodes than the node limit
        Malformed,  // libplist would build nothing (a grammar error it stops at)
    };
    Verdict verdict = Verdict::Malformed;
    // Of the part of the tree followed before the verdict (all of it when Fine): its deepest
    // node and its nodes, each dictionary key a node as in libplist's tree. nodes is 0 when the
    // list was refused before any object (a binary trailer that libplist refuses too).
    int depth = 0;
    quint64 nodes = 0;
};

// Measures data (XML, or binary when it starts with "bplist00", as libplist decides) against
// maxDepth (0 to 65534) and maxNodes (at most 2^32 - 2): stops at the first node over either.
PropertyListShape measurePropertyList(const QByteArray &data, int maxDepth, quint64 maxNodes);

} // namespace velm
