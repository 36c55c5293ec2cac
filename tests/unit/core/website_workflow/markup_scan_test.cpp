// The flattened tag list that the link extraction parses: the same links as the full HTML tree on
// ordinary markup, and bounded work on hostile nesting.

#include "core/website_workflow/markup_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/service/errors.h"
#include "core/website_workflow/link_discovery.h"

namespace mcd::core {
namespace {

using ::testing::ElementsAre;

// The non-empty src, href and action values of a parsed document in source order, each value once.
std::vector<std::string> link_values(const std::string& html) {
    // The offset is where the attribute name stands in the source text. The walk below does not
    // visit nodes in source order, so this is what the final sort relies on.
    struct Found {
        unsigned int offset;
        std::string value;
    };
    std::vector<Found> found;
    // The returned tree owns the nodes and their strings. Values are therefore copied into
    // std::string before gumbo_destroy_output runs; a kept pointer would dangle afterwards.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    // An explicit stack replaces recursion, so a deeply nested page costs heap memory and not call
    // stack. Taking from the back visits the last child first.
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        // The node data is a union. This address fits the document node; element and template
        // nodes replace it below, and other node types are skipped before it is read.
        const GumboVector* children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboVector& attributes = node->v.element.attributes;
            for (unsigned int i = 0; i < attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
                const std::string name = attribute->name;
                if ((name == "src" || name == "href" || name == "action") && attribute->value[0] != '\0') {
                    found.push_back({attribute->name_start.offset, attribute->value});
                }
            }
            children = &node->v.element.children;
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        for (unsigned int i = 0; i < children->length; ++i) {
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    // The parser can repeat a misnested formatting element, for example the link in <b><a
    // href=aa1.html><p>text</b>more</a>, with the same source position. The repeats end up side by
    // side here, and the set below drops them.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.offset < b.offset; });
    std::vector<std::string> values;
    std::set<std::string> seen;
    for (const Found& item : found) {
        if (seen.insert(item.value).second) {
            values.push_back(item.value);
        }
    }
    return values;
}

std::vector<std::string> flattened_values(const std::string& html) {
    std::string tags;
    // The tag list goes through the same parser as the original page, so both sides decode
    // character references alike and a difference can come from the flattening alone. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(link_tag_document(html, tags));
    return link_values(tags);
}

// Ordinary markup in all the places a tag can hide: the flat list gives exactly the links of the tree.
TEST(LinkTagDocument, SameLinksAsTheFullTree) {
    // Each entry gathers one kind of trap: comment endings, bogus comments, quoting, script
    // states, raw text elements, misnesting, foreign content, unfinished tags and odd white space.
    // File names such as in-comment.html only label the place; whether they count is decided by
    // the full parse, not by a hand-written list.
    const std::vector<std::string> pages = {
        R"(<!DOCTYPE html><html><head><title>a <a href="t.html"> b</title><link href=style.css rel=stylesheet>
           <base href="https://h/base/"></head><body><a href=body.html>)",
        R"(<!-- <a href="c1.html"> --><a href=after1.html><!--> <a href=abrupt.html><!---><a href=abrupt2.html>
           <!-- a -- b --!> <a href=bang.html><!-- x --!x <a href=in-comment.html> --><a href=c-end.html>)",
        R"(<?xml version="1.0"?><a href=x1.html><!x <a href=in-bogus.html> ><![CDATA[ <a href=cd.html> ]]>
           </ <a href=after-slash.html></1 <a href=bogus-end.html> ><a href=end-of-bogus.html>)",
        R"(<img alt="a > b" src="q1.png"><a title='<a href=no.html>' href=q2.html><a href=unq.html?x=1&amp;y=2>
           <a href = " spaced.html "><a href=""><a href=dup1.html href=dup2.html><a/href=slash.html>)",
        R"(<script>var s = "<a href='s1.html'>";</script><script><!--<script></script><a href="s2.html">--></script>
           <a href=s3.html><script src=js.js></script><SCRIPT>if (a<b) x("</scr" + "ipt>")</SCRIPT ><a href=s4.html>
           <script><!-- <a href=s5.html> --> <a href=s6.html></script><script/><a href=s7.html></script><a href=s8.html>)",
        R"(<style>a[href="st.html"]{}</style><textarea><a href=ta.html></textarea><xmp><a href=x.html></xmp>
           <iframe src=if.html><a href=inif.html></iframe><noembed><a href=ne.html></noembed>
           <noframes><a href=nf.html></noframes><noscript><a href=ns.html></noscript>
           <TEXTAREA><a href=t1.html></TEXTAREA ><a href=t2.html><title></titlex><a href=t3.html></title>)",
        R"(<A HREF=up.html><FORM ACTION="f.php"><INPUT SRC=i.png></FORM></div title=">"><a href=endattr.html>
           </p><a href=after-p.html><table><a href=foster.html><tr><td><a href=cell.html></table>
           <b><a href=aa1.html><p>text</b>more</a><i><p href=p.html></i><template><a href=tpl.html></template>)",
        R"(<svg><a href="svg-link.html"><title>Logo</title></a><image href="img.png"/></svg><a href=after-svg.html>
           <select><option value=1>x</select><a href="&lt;&#x41;&AMP;&notit;&notin;&#0;">
           <a href=before-plain.html><plaintext><a href=in-plain.html>)",
        "<a href=last.html><a href=\"never.html",
        "<p>Text &amp; <a\thref=tab.html\n>x</a><a\fhref=ff.html><a\r\nhref=crlf.html>",
    };
    for (const std::string& page : pages) {
        const auto expected = link_values(page);
        // Two empty lists would compare equal, so a page without links would prove nothing.
        EXPECT_FALSE(expected.empty()) << page;
        EXPECT_EQ(flattened_values(page), expected) << page;
    }
}

TEST(LinkTagDocument, KeepsOnlyTagsWithLinkAttributesAsVoidElements) {
    std::string tags;
    // The div has no link attribute and the img sits in a comment, so both vanish, as do end tags
    // and text. The two remaining tags become br, which takes no children, so the output cannot
    // nest. Attribute text stays as written, including the capital H, the quotes and the ">"
    // inside the title.
    ASSERT_TRUE(link_tag_document(
        R"(<div class="x"><A Href='a.html' title="<b>">x</A><!-- <img src=no.png> --><form action=f>)",
        tags));
    EXPECT_EQ(tags, R"(<br Href='a.html' title="<b>"><br action=f>)");
}

// Pages that once cost quadratic time or crashed when their tree was freed; each still yields the link at
// its bottom. The sizes keep a sanitizer build fast.
TEST(LinkExtraction, HostileNestingIsReadFlat) {
    struct Case {
        std::string open;
        std::size_t depth;
    };
    // The first case alone is 500000 times 6 bytes, about 3 MB of open tags that are not closed.
    // The spare 64 bytes in the reserve cover the 33-byte link at the end.
    for (const Case& c : {Case{"<span>", 500000}, Case{"<div>", 100000}, Case{"<table><tr><td>", 30000},
                          Case{"<b><p>", 60000}, Case{"<svg><g>", 60000}}) {
        std::string html;
        html.reserve(c.open.size() * c.depth + 64);
        for (std::size_t i = 0; i < c.depth; ++i) {
            html += c.open;
        }
        html += R"(<a href="/deep/tool.exe">deep</a>)";
        // One anchor gives its .exe address twice, while the .html anchors of the next test give
        // one entry each. The result is not free of duplicates.
        EXPECT_THAT(_extract_urls_from_html(html, "https://h/"),
                    ElementsAre("https://h/deep/tool.exe", "https://h/deep/tool.exe"))
            << c.open;
    }
}

TEST(LinkExtraction, LinksAtEveryDepthOfANestedPage) {
    std::string html;
    std::vector<std::string> expected;
    for (int i = 0; i < 8000; ++i) {
        html += "<div><a href=\"p" + std::to_string(i) + ".html\">";
        expected.push_back("https://h/site/p" + std::to_string(i) + ".html");
    }
    EXPECT_EQ(_extract_urls_from_html(html, "https://h/site/"), expected);
}

TEST(LinkExtraction, TextReferencesInLinearTime) {
    // Every "/" after "!" may start a reference, and each would read on to the blank before the ".exe".
    std::string html;
    // That makes 400000 characters with 200000 possible starts. Reading on from each start to the
    // blank would take about 40 billion steps.
    for (int i = 0; i < 200000; ++i) {
        html += "!/";
    }
    // The first reference is taken whole, so /b.exe in its query is no second hit. The slash in
    // x/c.exe follows a letter and starts nothing, and /d.exe/e.exe ends at the first .exe.
    html += " <b>/files/a.exe?v=/b.exe#top x/c.exe /d.exe/e.exe</b>";
    EXPECT_THAT(_extract_urls_from_html(html, "https://h/"),
                ElementsAre("https://h/files/a.exe?v=/b.exe#top", "https://h/d.exe"));
}

TEST(LinkExtraction, CancelIsSeenWhileAPageIsRead) {
    std::string html;
    for (int i = 0; i < 100000; ++i) {
        html += "<span>";
    }
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    try {
        _extract_urls_from_html(html, "https://h/", stop.get_token());
        FAIL() << "not cancelled";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Webseiten-Suche wurde abgebrochen.");
    }
}

}  // namespace
}  // namespace mcd::core
