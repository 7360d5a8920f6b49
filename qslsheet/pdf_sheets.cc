#include "qslsheet/pdf_sheets.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "logfile/version.h"
#include "qslsheet/pdf_memory.h"

namespace qslsheet {

namespace {

// Code page 437 from 128 on, as WinAnsi (code page 1252) bytes; 0 where
// WinAnsi has no such character (box drawing, Greek, most maths).
constexpr std::array<unsigned char, 128> kDosHigh = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x00, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x00, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  //
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  //
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,  //
    0x00, 0xDF, 0x00, 0x00, 0x00, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xB1, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00, 0xB0, 0xB7, 0xB7, 0x00, 0x00, 0xB2, 0x00, 0xA0,
};

constexpr double kOutlineWidth = 0.3;  // pt

// A node of libharu's page tree holds at most HPDF_LIMIT_MAX_ARRAY (32,767)
// pages, and a document of more pages than that cannot be made in one.
// Beyond this many pages the pages go to nodes of this many each, under the
// root; a document that fits in one node keeps the flat list, as it always
// had, to the byte.
constexpr std::uint64_t kPagesPerNode = 1024;

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user);

}  // namespace

struct SheetPdf::Library {
    PdfMemory memory;  // outlives the document
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font font = nullptr;
    HPDF_STATUS error = HPDF_OK;  // the first one reported
    HPDF_STATUS detail = 0;

    ~Library();
    bool ok() const { return doc && error == HPDF_OK; }
};

namespace {

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* lib = static_cast<SheetPdf::Library*>(user);
    if (lib->error == HPDF_OK) {
        lib->error = error;
        lib->detail = detail;
    }
}

// libharu's memory comes from the document's PdfMemory. Only one
// document is made at a time, so the allocation functions find it here.
PdfMemory* current_memory = nullptr;

void* allocate(HPDF_UINT size) {
    return current_memory->allocate(size);
}
void release(void* p) {
    current_memory->release(p);
}

}  // namespace

SheetPdf::Library::~Library() {
    if (doc) {
        current_memory = &memory;
        HPDF_Free(doc);
    }
}

namespace {

HPDF_Date pdf_date(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    HPDF_Date date{};
    date.year = tm.tm_year + 1900;
    date.month = tm.tm_mon + 1;
    date.day = tm.tm_mday;
    date.hour = tm.tm_hour;
    date.minutes = tm.tm_min;
    date.seconds = tm.tm_sec;
    date.ind = 'Z';
    return date;
}

double pt(double mm) {
    return mm * kPointsPerMm;
}

float page_points(double mm) {
    return static_cast<float>(std::round(pt(mm) * 1000) / 1000);
}

double on_step(double points) {
    return std::round(points / kPositionStep) * kPositionStep;
}

// A rectangle with rounded corners of radius r as a path, in pt from the
// bottom left: four lines and four quarter circles, each a Bezier curve
// whose control points lie 0.5523 r from its ends, along the sides.
void rounded_rectangle(HPDF_Page page, double x, double y, double w, double h, double r) {
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    const double k = 0.5523 * r;
    const auto f = [](double v) { return static_cast<HPDF_REAL>(v); };
    HPDF_Page_MoveTo(page, f(x + r), f(y));
    HPDF_Page_LineTo(page, f(x + w - r), f(y));
    HPDF_Page_CurveTo(page, f(x + w - r + k), f(y), f(x + w), f(y + r - k), f(x + w), f(y + r));
    HPDF_Page_LineTo(page, f(x + w), f(y + h - r));
    HPDF_Page_CurveTo(page, f(x + w), f(y + h - r + k), f(x + w - r + k), f(y + h), f(x + w - r),
                      f(y + h));
    HPDF_Page_LineTo(page, f(x + r), f(y + h));
    HPDF_Page_CurveTo(page, f(x + r - k), f(y + h), f(x), f(y + h - r + k), f(x), f(y + h - r));
    HPDF_Page_LineTo(page, f(x), f(y + r));
    HPDF_Page_CurveTo(page, f(x), f(y + r - k), f(x + r - k), f(y), f(x + r), f(y));
    HPDF_Page_ClosePath(page);
}

}  // namespace

char winansi_from_dos(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return c;
    if (byte < 0x80) return '?';
    const unsigned char mapped = kDosHigh[byte - 0x80];
    return mapped ? static_cast<char>(mapped) : '?';
}

SheetPdf::SheetPdf(const PageSetup& setup) : lib_(std::make_unique<Library>()), setup_(setup) {
    place_ = setup.first_place;
    // The paper's size in mm, as the page's in pt to a thousandth, as
    // libharu gives Letter and A4 (595.276 x 841.89 pt).
    page_width_ = page_points(setup.sheet.paper.width);
    page_height_ = page_points(setup.sheet.paper.height);
    current_memory = &lib_->memory;
    lib_->doc = HPDF_NewEx(on_error, allocate, release, 0, lib_.get());
    if (!lib_->doc) {
        lib_->error = HPDF_FAILD_TO_ALLOC_MEM;
        return;
    }
    HPDF_Doc doc = lib_->doc;
    const auto per_sheet = static_cast<std::uint64_t>(setup.sheet.labels());
    const std::uint64_t pages =
        (static_cast<std::uint64_t>(setup.first_place) + setup.labels + per_sheet - 1) / per_sheet;
    if (pages > kPagesPerNode) HPDF_SetPagesConfiguration(doc, kPagesPerNode);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    // A print scaled to the printer's page moves every label off its
    // place: ask the viewer to print at actual size.
    HPDF_SetViewerPreference(doc, HPDF_PRINT_SCALING_NONE);
    const HPDF_Date date = pdf_date(setup.date);
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_CREATION_DATE, date);
    HPDF_SetInfoDateAttr(doc, HPDF_INFO_MOD_DATE, date);
    HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "qslsheet (contestlog) " CONTESTLOG_VERSION);
    lib_->font = HPDF_GetFont(doc, "Courier", "WinAnsiEncoding");
}

SheetPdf::~SheetPdf() = default;

std::string SheetPdf::error() const {
    if (lib_->error == HPDF_OK) return {};
    if (lib_->error == HPDF_FAILD_TO_ALLOC_MEM) return "out of memory";
    char text[64];
    std::snprintf(text, sizeof text, "PDF library error %04X (%u)",
                  static_cast<unsigned>(lib_->error), static_cast<unsigned>(lib_->detail));
    return text;
}

bool SheetPdf::start_page() {
    HPDF_Page page = HPDF_AddPage(lib_->doc);
    if (!lib_->ok()) return false;
    lib_->page = page;
    ++pages_;
    // What a page holds takes memory until the document is written, some
    // seven kilobytes a page. Two entries of every page are left out: the
    // list of procedure sets, which viewers have long ignored, and the
    // page's size, which the pages inherit from the root of the page tree
    // (a page takes the entries it lacks from the nodes above it).
    if (auto* resources =
            static_cast<HPDF_Dict>(HPDF_Dict_GetItem(page, "Resources", HPDF_OCLASS_DICT)))
        HPDF_Dict_RemoveElement(resources, "ProcSet");
    HPDF_Dict_RemoveElement(page, "MediaBox");
    if (pages_ == 1) {
        auto* root = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(page, "Parent", HPDF_OCLASS_DICT));
        while (root) {
            auto* up = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(root, "Parent", HPDF_OCLASS_DICT));
            if (!up) break;
            root = up;
        }
        HPDF_Array box = HPDF_Array_New(page->mmgr);
        if (!root || !box) return false;
        HPDF_Array_AddReal(box, 0);
        HPDF_Array_AddReal(box, 0);
        HPDF_Array_AddReal(box, page_width_);
        HPDF_Array_AddReal(box, page_height_);
        HPDF_Dict_Add(root, "MediaBox", box);
    }
    const double page_height = page_height_;
    if (setup_.outline) {
        // The borders of the labels this page will get, inside each label.
        const std::uint64_t left = setup_.labels - placed_;
        const int last = static_cast<int>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(setup_.sheet.labels()),
                                    static_cast<std::uint64_t>(place_) + left));
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(kOutlineWidth));
        for (int place = place_; place < last; ++place) {
            const Rect r = label_rect(setup_.sheet, place);
            const double inset = kOutlineWidth / 2;
            if (setup_.sheet.corner_radius > 0) {
                rounded_rectangle(page, pt(r.left + setup_.offset_x) + inset,
                                  page_height - pt(r.top + setup_.offset_y + r.height) + inset,
                                  pt(r.width) - 2 * inset, pt(r.height) - 2 * inset,
                                  pt(setup_.sheet.corner_radius) - inset);
                continue;
            }
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(pt(r.left + setup_.offset_x) + inset),
                                static_cast<HPDF_REAL>(
                                    page_height - pt(r.top + setup_.offset_y + r.height) + inset),
                                static_cast<HPDF_REAL>(pt(r.width) - 2 * inset),
                                static_cast<HPDF_REAL>(pt(r.height) - 2 * inset));
        }
        HPDF_Page_Stroke(page);
    }
    HPDF_Page_BeginText(page);
    line_x_ = 0;
    line_y_ = 0;
    HPDF_Page_SetFontAndSize(page, lib_->font, static_cast<HPDF_REAL>(setup_.text.size));
    HPDF_Page_SetTextLeading(page, static_cast<HPDF_REAL>(setup_.text.leading));
    return lib_->ok();
}

void SheetPdf::finish_page() {
    if (lib_->page) HPDF_Page_EndText(lib_->page);
    lib_->page = nullptr;
}

bool SheetPdf::add(const logfile::Label& label) {
    if (!lib_->ok()) return false;
    if (place_ >= setup_.sheet.labels()) {
        finish_page();
        place_ = 0;
    }
    if (!lib_->page && !start_page()) return false;
    HPDF_Page page = lib_->page;

    const Rect r = label_rect(setup_.sheet, place_);
    const double page_height = page_height_;
    const double leading = setup_.text.leading;
    const double x = on_step(pt(r.left + setup_.offset_x + setup_.text.left));
    const double first_baseline =
        on_step(page_height - pt(r.top + setup_.offset_y + setup_.text.first_baseline));
    // Lines up to the last one with text; blank ones before the first text
    // are passed over by the move to the label.
    std::size_t shown = label.line_count;
    while (shown > 0 && label.lines[shown - 1].text.empty())
        --shown;
    std::size_t first = 0;
    while (first < shown && label.lines[first].text.empty())
        ++first;
    // Each line moves down one leading before it is shown, so the move goes
    // to one leading above the first line with text.
    const double start_y = first_baseline - (static_cast<double>(first) - 1) * leading;
    if (first < shown) {
        HPDF_Page_MoveTextPos(page, static_cast<HPDF_REAL>(x - line_x_),
                              static_cast<HPDF_REAL>(start_y - line_y_));
        line_x_ = x;
        line_y_ = start_y;
    }
    for (std::size_t i = first; i < shown; ++i) {
        const std::string& text = label.lines[i].text;
        line_y_ -= leading;
        if (text.empty()) {
            HPDF_Page_MoveToNextLine(page);
            continue;
        }
        line_.resize(text.size());
        std::transform(text.begin(), text.end(), line_.begin(), winansi_from_dos);
        HPDF_Page_ShowTextNextLine(page, line_.c_str());
    }
    ++place_;
    ++placed_;
    return lib_->ok();
}

bool SheetPdf::write(logfile::OutputFile& out) {
    if (!lib_->ok()) return false;
    finish_page();
    if (HPDF_SaveToStream(lib_->doc) != HPDF_OK || !lib_->ok()) return false;
    HPDF_UINT32 left = HPDF_GetStreamSize(lib_->doc);
    HPDF_ResetStream(lib_->doc);
    std::array<HPDF_BYTE, 1 << 16> buffer;
    while (left > 0) {
        HPDF_UINT32 size = std::min<HPDF_UINT32>(left, buffer.size());
        const HPDF_STATUS status = HPDF_ReadFromStream(lib_->doc, buffer.data(), &size);
        if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || size == 0) {
            if (lib_->error == HPDF_OK) lib_->error = status;
            return false;
        }
        out.write(reinterpret_cast<const char*>(buffer.data()), size);
        left -= size;
    }
    return true;
}

}  // namespace qslsheet
