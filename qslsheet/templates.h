// The label templates of glabels-data: sheets by their maker's brand and
// part number, read from the package's XML files (and from any further
// folder of such files) with libxml2, and checked against the package's
// DTD where it is installed.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qslsheet/sheets.h"

namespace qslsheet {

// Where Debian's glabels-data puts its templates; its DTD is in
// ../dtd/glabels-3.0.dtd beside them.
inline constexpr std::string_view kPackageTemplates = "/usr/share/libglabels-3.0/templates";

// The kind of label a template holds. A template may hold no label, or
// labels of more than one size, neither of which can be printed on.
enum class LabelKind { kNone, kRectangle, kRound, kEllipse, kCd, kSeveral };

struct Template {
    std::string brand;
    std::string part;
    std::string equiv;  // the part of the same brand it is the same sheet as, or empty
    LabelKind kind = LabelKind::kNone;
    // Its name ("Brand Part"), description and, for rectangular labels,
    // the geometry.
    Sheet sheet;
    std::string file;  // where it was read, for messages
    long line = 0;
};

struct TemplateSet {
    std::vector<Template> templates;  // in the order read; aliases have their parent's geometry
    bool package_installed = false;   // the package's folder was there
    std::unordered_map<std::string, std::size_t> by_key;  // sheet_key of "Brand Part"
};

// A warning about a file (its name, and the line where there is one) and
// its reason.
using TemplateWarning = std::function<void(const std::string& where, const std::string& reason)>;

// Reads the templates of the package's folder, when it is there, then of
// each further folder in turn; a template of a later folder takes the place
// of one of the same name read before. A file that is not sound XML, breaks
// the DTD, or holds a length, number or paper that cannot be read is
// skipped, with a warning. False, with the folder and the reason, when a
// further folder cannot be read.
bool load_templates(std::string_view package, std::span<const std::string> folders,
                    TemplateSet& set, const TemplateWarning& warn, std::string& failed_folder,
                    std::string& reason);

// A name as it is looked up: ASCII letters in lower case, and every run of
// blanks, '-' and '_' as one blank ("Avery L7160", "avery-l7160" and
// "AVERY_L7160" are "avery l7160").
std::string sheet_key(std::string_view name);

// The template a --sheet name names, or null.
const Template* find_template(const TemplateSet& set, std::string_view name);

// The sheet of a template, or false with the reason it cannot hold a QSL
// label (its kind, or the fit rule).
bool template_sheet(const Template& t, Sheet& sheet, std::string& reason);

// The lines of --list-sheets, one per sheet: the name to pass, the paper,
// the columns x rows of each block of labels, the label's size in mm, and
// the description, in columns.
std::string sheet_list(std::span<const Sheet* const> sheets);

// True when WORD is empty, or is found, in any case, in the sheet's name or
// description.
bool sheet_matches(const Sheet& sheet, std::string_view word);

}  // namespace qslsheet
