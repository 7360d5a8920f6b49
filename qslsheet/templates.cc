/*
 * Reads label templates from XML files with libxml2 into a set searched by name, and turns a
 * template found there into a sheet to print on. Loading lists the folders, parses each file
 * (against a DTD where one is found), takes the paper sizes and then the templates of a folder,
 * and resolves the aliases last, when the templates of all folders are known. The list of papers
 * is carried from folder to folder, and a later template replaces an earlier one of the same key.
 * A file with a fault adds nothing and is named in a warning, while a folder given by the caller
 * that cannot be listed ends the loading. Lookups go through the same normalised key as the
 * loading, so they need a set that has been loaded.
 */
#include "qslsheet/templates.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace qslsheet {

namespace {

namespace fs = std::filesystem;

// A file of templates is a few dozen kilobytes; one of more than this is
// not one.
constexpr std::size_t kLargestFile = std::size_t{16} << 20;
// The most columns or rows of one layout, and the largest paper: what a
// PDF page can be (200 in).
constexpr long kMostInALayout = 1000;
constexpr int kMostOnASheet = 10000;
constexpr double kLargestPaper = 5080;

// A failure to read a file: its line (0 for none) and reason.
struct Malformed {
    long line = 0;
    std::string reason;
};

// What libxml2 reports while it parses or validates a file, kept in order.
struct XmlMessage {
    int domain = 0;
    int code = 0;
    bool error = false;  // an error, not a warning
    long line = 0;
    std::string text;
    std::string element;  // the element it is about, when it names one
};

// The callback given to libxml2, with user the vector that MessageCatcher registered. The text is
// copied because the error belongs to libxml2 and does not outlast the call.
void keep_message(void* user, xmlErrorPtr error) {
    auto* messages = static_cast<std::vector<XmlMessage>*>(user);
    XmlMessage m;
    m.domain = error->domain;
    m.code = error->code;
    // XML_ERR_ERROR and XML_ERR_FATAL both count; a warning is kept, but does not cost the file.
    m.error = error->level >= XML_ERR_ERROR;
    m.line = error->line;
    if (error->message) m.text = error->message;
    // libxml2 ends its messages with a newline, which would split the warning that parse_file
    // builds by adding words after the text.
    while (!m.text.empty() && (m.text.back() == '\n' || m.text.back() == ' '))
        m.text.pop_back();
    // passed() decides by this element name, so it stays empty when the error names no node or one
    // that is not an element.
    if (error->node) {
        const auto* node = static_cast<const xmlNode*>(error->node);
        if (node->type == XML_ELEMENT_NODE && node->name)
            m.element = reinterpret_cast<const char*>(node->name);
        // A message without a line of its own takes that of the node it is about.
        if (m.line == 0) m.line = xmlGetLineNo(node);
    }
    messages->push_back(std::move(m));
}

// libxml2's messages go to keep_message while one of these lives.
class MessageCatcher {
  public:
    // The handlers are library-wide state that holds a pointer to messages, so the vector must be
    // declared before the catcher, to be destroyed after it. Catchers must not be nested: the
    // destructor puts back the defaults, not the handlers that were set before.
    explicit MessageCatcher(std::vector<XmlMessage>& messages) {
        xmlSetStructuredErrorFunc(&messages, keep_message);
        xmlSetGenericErrorFunc(nullptr, ignore);
    }
    ~MessageCatcher() {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
    // A copy's destructor would take the handlers away while the first catcher still lives.
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

  private:
    static void ignore(void*, const char*, ...) {}
};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;
struct DtdFree {
    void operator()(xmlDtd* dtd) const { xmlFreeDtd(dtd); }
};
using Dtd = std::unique_ptr<xmlDtd, DtdFree>;

// The type is tested first because text and comment nodes carry names too. Only the local name is
// compared, not the namespace.
bool is(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string name_of(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

long line_of(const xmlNode* node) {
    return xmlGetLineNo(node);
}

// An absent attribute gives nothing and an empty one gives "", a difference that required() rests
// on. xmlGetProp returns an allocated copy, which has to go back through xmlFree.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A length of the templates, in mm: a number and a unit (pt, in, mm, cm or
// pc; none is pt), a blank between them or not. A value with no number
// ("", "in") is no length: 0, as the package itself writes an empty x0 and
// a round of "in".
std::optional<double> length_mm(std::string_view text) {
    text = trim(text);
    double value = 0;
    // The test of the first character lets "in" or "" pass with the value 0, and keeps from_chars
    // from reading a word such as "inf" as a number; that word then fails as a unit.
    if (!text.empty() && (text.front() == '-' || text.front() == '.' ||
                          (text.front() >= '0' && text.front() <= '9'))) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        text = trim(text);
    }
    struct Unit {
        std::string_view name;
        double mm;
    };
    static constexpr Unit kUnits[] = {{"", 25.4 / 72}, {"pt", 25.4 / 72}, {"in", 25.4},
                                      {"mm", 1},       {"cm", 10},        {"pc", 12 * 25.4 / 72}};
    // "2.5 in" leaves the unit "in" and gives 2.5 x 25.4 = 63.5 mm; a bare "36" is in points and
    // gives 36 x 25.4 / 72 = 12.7 mm. Units are matched in lower case only.
    for (const Unit& unit : kUnits)
        if (text == unit.name) return value * unit.mm;
    return std::nullopt;
}

// A whole number of the templates: decimal, 0x and hex, or 0 and octal.
std::optional<long> whole_number(std::string_view text) {
    text = trim(text);
    int base = 10;
    // from_chars does not take the 0x prefix itself, so it is cut off: "0x1F" is read as "1F" in
    // base 16, 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        // "010" is read as "10" in base 8, which is 8, and "08" is refused since 8 is no octal
        // digit. A lone "0" does not come here and stays decimal.
        base = 8;
        text.remove_prefix(1);
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end must be reached, so "3a" is refused and not read as 3.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The reader of one file's elements: each rule throws no exception but
// records the first fault, with its line, and the callers stop there.
class Reader {
  public:
    // Papers are kept by reference: the list must outlive the reader, and paper_size changes it in
    // place.
    explicit Reader(std::vector<Paper>& papers) : papers_(papers) {}

    // Set once, by fail(), and never cleared, so each file is read with a new Reader.
    std::optional<Malformed> fault;

    std::optional<std::string> required(const xmlNode* node, const char* name) {
        std::optional<std::string> value = attribute(node, name);
        // Only a missing attribute is a fault here; an empty value is passed on for the caller to
        // judge.
        if (!value) fail(node, name_of(node) + " needs " + name);
        return value;
    }

    double length(const xmlNode* node, const char* name, bool needed) {
        const std::optional<std::string> text =
            needed ? required(node, name) : attribute(node, name);
        // 0 stands for an optional attribute left out as well as for a fault, so a caller has to
        // look at fault before it relies on the result.
        if (!text) return 0;
        const std::optional<double> mm = length_mm(*text);
        if (!mm) {
            fail(node, std::string(name) + " \"" + *text + "\" is not a length");
            return 0;
        }
        return *mm;
    }

    int count(const xmlNode* node, const char* name) {
        const std::optional<std::string> text = required(node, name);
        if (!text) return 0;
        const std::optional<long> n = whole_number(*text);
        // The range is checked on the long, so the cast to int below cannot lose anything.
        if (!n || *n < 1 || *n > kMostInALayout) {
            fail(node, std::string(name) + " \"" + *text + "\" is not a count from 1 to " +
                           std::to_string(kMostInALayout));
            return 0;
        }
        return static_cast<int>(*n);
    }

    void fail(const xmlNode* node, std::string reason) {
        // The first fault is kept because later ones may only follow from it: a length that could
        // not be read is returned as 0, which can fail a later test of its own.
        if (!fault) fault = Malformed{line_of(node), std::move(reason)};
    }

    void paper_size(const xmlNode* node) {
        Paper paper;
        const std::optional<std::string> id = required(node, "id");
        paper.width = length(node, "width", true);
        paper.height = length(node, "height", true);
        // id may be dereferenced only after this test, since required() records a fault when it
        // returns nothing.
        if (fault) return;
        paper.name = *id;
        if (!sound_paper(node, paper)) return;
        // A size of a known name replaces it, so a folder can redefine even the built-in A4 for
        // the templates read after it.
        for (Paper& known : papers_) {
            if (known.name == paper.name) {
                known = paper;
                return;
            }
        }
        papers_.push_back(std::move(paper));
    }

    bool sound_paper(const xmlNode* node, const Paper& paper) {
        if (paper.width > 0 && paper.height > 0 && paper.width <= kLargestPaper &&
            paper.height <= kLargestPaper)
            return true;
        fail(node, "a paper of " + format_mm(paper.width, 2) + " x " + format_mm(paper.height, 2) +
                       " mm, not from 0 to 5080 mm a side");
        return false;
    }

    // One Template element.
    std::optional<Template> read_template(const xmlNode* node) {
        Template t;
        const std::optional<std::string> brand = required(node, "brand");
        const std::optional<std::string> part = required(node, "part");
        if (fault) return std::nullopt;
        t.brand = *brand;
        t.part = *part;
        t.line = line_of(node);
        // The name that sheet_key() turns into the template's key, so brand and part together
        // identify a template.
        t.sheet.name = t.brand + " " + t.part;
        if (auto d = attribute(node, "_description")) t.sheet.description = *d;
        // Read second, so that description wins over _description when both are there.
        if (auto d = attribute(node, "description")) t.sheet.description = *d;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || is(child, "Meta")) continue;
            LabelKind kind = LabelKind::kNone;
            if (is(child, "Label-rectangle")) {
                kind = LabelKind::kRectangle;
            } else if (is(child, "Label-round")) {
                kind = LabelKind::kRound;
            } else if (is(child, "Label-ellipse")) {
                kind = LabelKind::kEllipse;
            } else if (is(child, "Label-cd")) {
                kind = LabelKind::kCd;
            } else {
                // An unknown element is a fault of the whole file, not of this template alone.
                fail(child, "a Template may not hold " + name_of(child));
                return std::nullopt;
            }
            // A second label element is not read, and the geometry of the first stays in the
            // sheet. The template is kept all the same, so that a search by name finds it and
            // template_sheet() can give the reason for refusing it.
            if (t.kind != LabelKind::kNone) {
                t.kind = LabelKind::kSeveral;
                continue;
            }
            t.kind = kind;
            read_label(child, t.sheet);
            if (fault) return std::nullopt;
        }
        // An alias returns before size is asked for: resolve_aliases() later gives it the paper
        // and labels of its parent.
        if (auto equiv = attribute(node, "equiv")) {
            t.equiv = *equiv;
            return t;
        }
        const std::optional<std::string> size = required(node, "size");
        if (fault) return std::nullopt;
        // "Other" is no name to look up: the template gives the paper's width and height itself,
        // under the same limits as a listed size.
        if (*size == "Other") {
            t.sheet.paper.name = "Other";
            t.sheet.paper.width = length(node, "width", true);
            t.sheet.paper.height = length(node, "height", true);
            if (fault || !sound_paper(node, t.sheet.paper)) return std::nullopt;
        } else {
            const auto known = std::find_if(papers_.begin(), papers_.end(),
                                            [&](const Paper& p) { return p.name == *size; });
            if (known == papers_.end()) {
                fail(node, "unknown paper size \"" + *size + "\"");
                return std::nullopt;
            }
            // Copied, so a later folder that redefines this paper does not change templates
            // already read.
            t.sheet.paper = *known;
        }
        return t;
    }

    // A label element: its size, corners and margin, and its layouts (of
    // a rectangle; the other kinds are only named).
    void read_label(const xmlNode* label, Sheet& sheet) {
        // Layouts and margins of the other kinds are still read, so that a bad value in them is a
        // fault, but nothing of them is stored in the sheet.
        const bool rectangle = is(label, "Label-rectangle");
        if (rectangle) {
            sheet.label_width = length(label, "width", true);
            sheet.label_height = length(label, "height", true);
            // A missing or negative radius becomes 0, square corners.
            sheet.corner_radius = std::max(0.0, length(label, "round", false));
            if (!fault && !(sheet.label_width > 0 && sheet.label_height > 0))
                fail(label, "a label of " + format_mm(sheet.label_width, 2) + " x " +
                                format_mm(sheet.label_height, 2) + " mm");
        }
        for (const xmlNode* child = label->children; child && !fault; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (is(child, "Layout")) {
                Grid grid;
                grid.columns = count(child, "nx");
                grid.rows = count(child, "ny");
                // Origin and pitch may be left out and are then 0; a layout of one column and one
                // row needs no pitch.
                grid.left = length(child, "x0", false);
                grid.top = length(child, "y0", false);
                grid.hpitch = length(child, "dx", false);
                grid.vpitch = length(child, "dy", false);
                if (rectangle) sheet.grids.push_back(grid);
            } else if (is(child, "Markup-margin")) {
                const double size = length(child, "size", true);
                // The margin can only grow from its default of 2 mm: a size of 1 mm leaves 2, a
                // size of 3 mm gives 3, and of several the largest counts.
                if (rectangle) sheet.margin = std::max(sheet.margin, size);
            } else if (!is(child, "Markup-line") && !is(child, "Markup-circle") &&
                       !is(child, "Markup-rect") && !is(child, "Markup-ellipse")) {
                fail(child, "a " + name_of(label) + " may not hold " + name_of(child));
            }
        }
        if (!fault && rectangle && sheet.grids.empty()) fail(label, "a label without a Layout");
        // The limits of count() hold for each number alone: one layout of 1000 x 1000 passes them
        // but makes 1,000,000 labels, which is refused here. The sum runs over all layouts of the
        // label.
        long labels = 0;
        for (const Grid& grid : sheet.grids)
            labels += grid.labels();
        if (!fault && labels > kMostOnASheet)
            fail(label, std::to_string(labels) + " labels on a sheet, more than " +
                            std::to_string(kMostOnASheet));
    }

  private:
    // For a file of paper sizes this is a scratch copy, for a file of templates the list shared by
    // the folders.
    std::vector<Paper>& papers_;
};

// The validity messages of the DTD that the reader lets pass: the order of
// a label's markup and layouts, which the DTD fixes (markup first) and the
// package itself does not keep in some of its templates. What a label may
// hold is checked by the reader.
bool passed(const XmlMessage& m) {
    // The element name comes from keep_message(); a message that names no element does not pass.
    return m.domain == XML_FROM_VALID && m.code == XML_DTD_CONTENT_MODEL &&
           (m.element == "Label-rectangle" || m.element == "Label-round" ||
            m.element == "Label-ellipse" || m.element == "Label-cd");
}

// Returns the reason for a failure, or nothing when all is read. The content is appended, so bytes
// must come in empty.
std::optional<std::string> read_whole(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string(std::strerror(errno));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        // Checked after each block, so a huge file is given up soon after the limit instead of
        // being read to its end. The limit also keeps the size within the int that xmlReadMemory
        // takes.
        if (bytes.size() > kLargestFile) {
            std::fclose(f);
            return std::string("too large for a file of templates");
        }
    }
    // Both are taken before fclose, which may change errno.
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) return std::string(std::strerror(error));
    return std::nullopt;
}

// A parsed file of a folder, before its templates are read.
struct Parsed {
    std::string path;
    Doc doc;
};

// Parses a file, and checks it against the DTD where there is one; none,
// with the warning given, when it cannot be read or is not sound.
Doc parse_file(const std::string& path, xmlDtd* dtd, const TemplateWarning& warn) {
    std::string bytes;
    if (const std::optional<std::string> error = read_whole(path, bytes)) {
        warn(path, *error + " (the file is skipped)");
        return nullptr;
    }
    if (bytes.empty()) {
        warn(path, "the file is empty (the file is skipped)");
        return nullptr;
    }
    std::vector<XmlMessage> messages;
    MessageCatcher catcher(messages);
    // No network access is allowed while parsing. XML_PARSE_BIG_LINES keeps line numbers right
    // beyond 65535, which the warnings quote.
    Doc doc(xmlReadMemory(
        bytes.data(), static_cast<int>(bytes.size()), path.c_str(), nullptr,
        XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const auto failure =
        std::find_if(messages.begin(), messages.end(), [](const XmlMessage& m) { return m.error; });
    // Both are tested because libxml2 can return a tree although it reported an error, for
    // instance one about namespaces.
    if (!doc || failure != messages.end()) {
        const XmlMessage first = failure == messages.end() ? XmlMessage{} : *failure;
        warn(path + ":" + std::to_string(first.line),
             (first.text.empty() ? "not an XML file" : first.text) + " (the file is skipped)");
        return nullptr;
    }
    if (dtd) {
        xmlValidCtxt* valid = xmlNewValidCtxt();
        if (!valid) {
            warn(path, "out of memory (the file is skipped)");
            return nullptr;
        }
        // The result is not used, because it is also invalid for the messages that passed() lets
        // through. The loop below decides from the messages, in the order they came.
        xmlValidateDtd(valid, doc.get(), dtd);
        xmlFreeValidCtxt(valid);
        for (const XmlMessage& m : messages) {
            if (!m.error || passed(m)) continue;
            warn(path + ":" + std::to_string(m.line), m.text + " (the file is skipped)");
            return nullptr;
        }
    }
    return doc;
}

const xmlNode* root_of(const Parsed& file) {
    return xmlDocGetRootElement(file.doc.get());
}

void add_template(TemplateSet& set, Template t) {
    const std::string key = sheet_key(t.sheet.name);
    // The value offered is the index the template will have after push_back. If the key is already
    // there, its old index is kept and the template is replaced in place, so a redefined one keeps
    // its position in the list.
    const auto [at, added] = set.by_key.try_emplace(key, set.templates.size());
    if (added) {
        set.templates.push_back(std::move(t));
    } else {
        set.templates[at->second] = std::move(t);
    }
}

// Reads the files of one folder, in the order of their names: the paper
// sizes first, so that a template may name a paper of its own folder.
void read_folder(const std::vector<std::string>& paths, xmlDtd* dtd, std::vector<Paper>& papers,
                 TemplateSet& set, const TemplateWarning& warn) {
    // All files are parsed before any is read, because the two passes below go over the same
    // trees. A file that failed has been warned about in parse_file() and is not in the list.
    std::vector<Parsed> files;
    for (const std::string& path : paths) {
        Doc doc = parse_file(path, dtd, warn);
        if (doc) files.push_back({path, std::move(doc)});
    }
    for (const Parsed& file : files) {
        const xmlNode* root = root_of(file);
        if (!is(root, "Glabels-paper-sizes")) continue;
        // The sizes go into a copy that replaces papers only when the whole file is sound, so a
        // fault halfway leaves no part of them behind.
        std::vector<Paper> mine = papers;
        Reader reader(mine);
        for (const xmlNode* child = root->children; child && !reader.fault; child = child->next) {
            if (is(child, "Paper-size")) {
                reader.paper_size(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                reader.fail(child, "Glabels-paper-sizes may not hold " + name_of(child));
            }
        }
        if (reader.fault) {
            warn(file.path + ":" + std::to_string(reader.fault->line),
                 reader.fault->reason + " (the file is skipped)");
            continue;
        }
        papers = std::move(mine);
    }
    for (const Parsed& file : files) {
        const xmlNode* root = root_of(file);
        // Paper sizes were taken in the first pass; categories and vendors are known kinds of file
        // with nothing to take, so they pass without a warning.
        if (is(root, "Glabels-paper-sizes") || is(root, "Glabels-categories") ||
            is(root, "Glabels-vendors"))
            continue;
        if (!is(root, "Glabels-templates")) {
            warn(file.path + ":" + std::to_string(line_of(root)),
                 "not a file of label templates (the file is skipped)");
            continue;
        }
        Reader reader(papers);
        // Held back until the file is read to its end, for the same all-or-nothing rule as the
        // paper sizes.
        std::vector<Template> read;
        for (const xmlNode* child = root->children; child && !reader.fault; child = child->next) {
            if (is(child, "Template")) {
                // Nothing is returned only when a fault has been recorded, which ends the loop.
                if (std::optional<Template> t = reader.read_template(child)) {
                    // Kept for the warning about an alias without a parent, which comes after the
                    // files are closed.
                    t->file = file.path;
                    read.push_back(std::move(*t));
                }
            } else if (child->type == XML_ELEMENT_NODE) {
                reader.fail(child, "Glabels-templates may not hold " + name_of(child));
            }
        }
        if (reader.fault) {
            warn(file.path + ":" + std::to_string(reader.fault->line),
                 reader.fault->reason + " (the file is skipped)");
            continue;
        }
        for (Template& t : read)
            add_template(set, std::move(t));
    }
}

// The files of a folder that end in .xml, in the order of their names.
bool xml_files(const std::string& folder, std::vector<std::string>& paths, std::string& reason) {
    // Subfolders are not entered. On failure paths may already hold some names, so a caller must
    // not use them then.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        // An error code of its own, so that one entry whose type cannot be found out is left out
        // without ending the listing.
        std::error_code file_ec;
        if (path.extension() == ".xml" && fs::is_regular_file(path, file_ec))
            paths.push_back(path.string());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops by its
    // condition and the error is only seen here.
    if (ec) {
        reason = ec.message();
        return false;
    }
    // A directory is listed in no particular order, but order matters: of two files that define
    // the same key, the later one wins.
    std::sort(paths.begin(), paths.end());
    return true;
}

// An alias takes its parent's geometry; a chain of aliases is followed to
// its end. None for an alias whose parent is not there, or a loop.
const Template* parent_of(const TemplateSet& set, const Template& alias) {
    const Template* t = &alias;
    // The step limit ends a loop of aliases, since such a chain never reaches a template without
    // equiv. A chain of more than 16 steps counts as a loop too.
    for (int step = 0; step < 16 && !t->equiv.empty(); ++step) {
        // equiv holds only a part, looked up under the alias's own brand: brand "Avery" with equiv
        // "5160" searches for "avery 5160".
        const auto at = set.by_key.find(sheet_key(t->brand + " " + t->equiv));
        if (at == set.by_key.end()) return nullptr;
        t = &set.templates[at->second];
    }
    return t->equiv.empty() ? t : nullptr;
}

void resolve_aliases(TemplateSet& set, const TemplateWarning& warn) {
    // The result is gathered apart because parent_of() searches set.templates and returns pointers
    // into it, so the set must not change during the loop.
    std::vector<Template> kept;
    for (const Template& t : set.templates) {
        if (t.equiv.empty()) {
            kept.push_back(t);
            continue;
        }
        const Template* parent = parent_of(set, t);
        if (!parent) {
            warn(t.file + ":" + std::to_string(t.line),
                 t.sheet.name + " is the same as " + t.brand + " " + t.equiv +
                     ", which no template is (the template is skipped)");
            continue;
        }
        Template alias = t;
        alias.kind = parent->kind;
        const std::string name = alias.sheet.name;
        const std::string description = alias.sheet.description;
        // The whole sheet is taken over, so the alias's own name is put back, and its own
        // description where it has one.
        alias.sheet = parent->sheet;
        alias.sheet.name = name;
        if (!description.empty()) alias.sheet.description = description;
        kept.push_back(std::move(alias));
    }
    set.templates = std::move(kept);
    // Skipped aliases shift the indices of the templates after them, so the index is built anew.
    set.by_key.clear();
    for (std::size_t i = 0; i < set.templates.size(); ++i)
        set.by_key.emplace(sheet_key(set.templates[i].sheet.name), i);
}

bool is_separator(char c) {
    return c == ' ' || c == '-' || c == '_' || c == '\t';
}

char lower(char c) {
    // Only ASCII letters change, whatever the locale; the bytes of UTF-8 characters pass through
    // as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string sheet_key(std::string_view name) {
    std::string key;
    bool separated = false;
    for (char c : name) {
        if (is_separator(c)) {
            // A run of separators is only noted here and written as one blank before the next
            // character, so none appears at the start or end: "Avery_-5160 " gives "avery 5160".
            // "Avery5160" gives "avery5160", a different key.
            separated = !key.empty();
            continue;
        }
        if (separated) key += ' ';
        separated = false;
        key += lower(c);
    }
    return key;
}

bool load_templates(std::string_view package, std::span<const std::string> folders,
                    TemplateSet& set, const TemplateWarning& warn, std::string& failed_folder,
                    std::string& reason) {
    xmlInitParser();
    std::vector<Paper> papers = {a4_paper(), letter_paper()};
    std::vector<std::vector<std::string>> files;
    std::vector<std::string> package_files;
    std::string ignored;
    std::error_code ec;
    // The package is optional: when its folder is missing or cannot be listed, loading goes on
    // without it and the reason is dropped.
    set.package_installed = !package.empty() && fs::is_directory(package, ec) &&
                            xml_files(std::string(package), package_files, ignored);
    // All folders are listed before a file is parsed, so a folder that cannot be listed fails the
    // call before any template is added or file warned about.
    for (const std::string& folder : folders) {
        std::vector<std::string> paths;
        if (!xml_files(folder, paths, reason)) {
            failed_folder = folder;
            return false;
        }
        files.push_back(std::move(paths));
    }
    Dtd dtd;
    if (set.package_installed) {
        // The DTD is sought beside the templates folder: for /x/templates it is
        // /x/dtd/glabels-3.0.dtd. This needs a path without a slash at its end, since
        // parent_path() would otherwise give the folder itself.
        const std::string dtd_path =
            (fs::path(package).parent_path() / "dtd" / "glabels-3.0.dtd").string();
        if (fs::is_regular_file(dtd_path, ec)) {
            // The messages are caught only to keep libxml2 quiet. A DTD that cannot be parsed
            // leaves dtd null, and the files are then checked only as XML. The block ends the
            // catcher before parse_file() sets up its own.
            std::vector<XmlMessage> messages;
            MessageCatcher catcher(messages);
            dtd.reset(xmlParseDTD(nullptr, reinterpret_cast<const xmlChar*>(dtd_path.c_str())));
        }
        read_folder(package_files, dtd.get(), papers, set, warn);
    }
    // Read after the package and in the order given, so a caller's template replaces the package's
    // of the same key, and the last folder wins.
    for (const std::vector<std::string>& paths : files)
        read_folder(paths, dtd.get(), papers, set, warn);
    resolve_aliases(set, warn);
    return true;
}

const Template* find_template(const TemplateSet& set, std::string_view name) {
    const auto at = set.by_key.find(sheet_key(name));
    // The pointer leads into set.templates and holds only as long as the set is not changed.
    return at == set.by_key.end() ? nullptr : &set.templates[at->second];
}

bool template_sheet(const Template& t, Sheet& sheet, std::string& reason) {
    // The kind is settled before the geometry, because only a rectangle has its size and layouts
    // filled in.
    switch (t.kind) {
        case LabelKind::kRectangle:
            break;
        case LabelKind::kRound:
            reason = "round labels cannot hold a QSL label";
            return false;
        case LabelKind::kEllipse:
            reason = "ellipse labels cannot hold a QSL label";
            return false;
        case LabelKind::kCd:
            reason = "CD labels cannot hold a QSL label";
            return false;
        case LabelKind::kNone:
            reason = "the template holds no labels";
            return false;
        case LabelKind::kSeveral:
            reason = "the template holds labels of more than one size, which cannot be printed";
            return false;
    }
    // The template rule is used, not check_sheet(), which looks at the first grid's pitches and
    // would refuse touching labels that overlap by a rounding. sheet is written only when the
    // check finds nothing.
    reason = check_template_sheet(t.sheet);
    if (!reason.empty()) return false;
    sheet = t.sheet;
    return true;
}

bool sheet_matches(const Sheet& sheet, std::string_view word) {
    const auto lowered = [](std::string_view text) {
        std::string s(text);
        std::transform(s.begin(), s.end(), s.begin(), lower);
        return s;
    };
    // Separators count here, unlike in sheet_key(): "avery-5160" does not find "Avery 5160". An
    // empty word is found in any text, so it matches every sheet.
    const std::string w = lowered(word);
    return lowered(sheet.name).find(w) != std::string::npos ||
           lowered(sheet.description).find(w) != std::string::npos;
}

namespace {

std::string paper_text(const Paper& paper) {
    if (paper.name != "Other") return paper.name;
    // "Other" alone would tell nothing, so the size follows it, as in "Other 100x62mm".
    return "Other " + format_mm(paper.width, 1) + "x" + format_mm(paper.height, 1) + "mm";
}

std::string grid_text(const Sheet& sheet) {
    std::string text;
    for (const Grid& grid : sheet.grids) {
        // Several layouts are joined, as in "2 x 5 + 1 x 3".
        if (!text.empty()) text += " + ";
        text += std::to_string(grid.columns) + " x " + std::to_string(grid.rows);
    }
    return text;
}

std::string size_text(const Sheet& sheet) {
    return format_mm(sheet.label_width, 1) + " x " + format_mm(sheet.label_height, 1) + " mm";
}

void pad(std::string& line, const std::string& text, std::size_t width) {
    line += text;
    // width must be at least the text's size, or the unsigned subtraction wraps round. "l7160" in
    // a column of width 9 gets 9 - 5 + 2 = 6 blanks.
    line.append(width - text.size() + 2, ' ');
}

}  // namespace

std::string sheet_list(std::span<const Sheet* const> sheets) {
    // The first pass measures the same texts that the second one pads, which keeps the rule of
    // pad(). The pointers must not be null.
    std::size_t widths[4] = {};
    for (const Sheet* s : sheets) {
        widths[0] = std::max(widths[0], s->name.size());
        widths[1] = std::max(widths[1], paper_text(s->paper).size());
        widths[2] = std::max(widths[2], grid_text(*s).size());
        widths[3] = std::max(widths[3], size_text(*s).size());
    }
    std::string text;
    for (const Sheet* s : sheets) {
        std::string line;
        pad(line, s->name, widths[0]);
        pad(line, paper_text(s->paper), widths[1]);
        pad(line, grid_text(*s), widths[2]);
        // Without a description the size is the last column and is not padded, so the line does
        // not end in blanks.
        if (s->description.empty()) {
            line += size_text(*s);
        } else {
            pad(line, size_text(*s), widths[3]);
            line += s->description;
        }
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace qslsheet
