#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace mcd::core {

// The start tags of a page that carry a `src`, `href` or `action` attribute, each renamed to "br" and
// cut out of its surroundings: "<br" followed by the tag's own attribute text, in document order. The
// HTML parser then reads a flat list of void elements instead of the page's tree.
//
// Why: the tree builder keeps a stack of open elements that it scans for many tags and frees its tree
// recursively, so hostile nesting (hundreds of thousands of unclosed elements) costs quadratic time and
// overflows the stack when the tree is freed. The installed parser has no depth limit of its own, and a
// depth count taken ahead of it could only guess the tree builder's implied closings. A flat document has
// no depth at all, whatever the page contains, and every link attribute still goes through the parser's
// own attribute and character-reference rules. The boundaries follow the tokenizer's states (tags with
// quoted values, comments, markup declarations, raw text of script, style, title, textarea, xmp, iframe,
// noembed, noframes and plaintext, the escapes inside scripts). Two things of the tree builder are left
// out because they never bear on ordinary pages: start tags it ignores (inside a select, frame tags in a
// body) give their links too, and title, style and script inside inline SVG or MathML are read as text.
//
// Linear in the size of the page; `cancel` is looked at every 256 KiB. Returns false when cancelled.
bool link_tag_document(std::string_view html, std::string& out, std::stop_token cancel = {});

}  // namespace mcd::core
