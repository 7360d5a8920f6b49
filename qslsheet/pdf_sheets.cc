#include "qslsheet/pdf_sheets.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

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

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user);

}  // namespace

struct SheetPdf::Library {
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font font = nullptr;
    HPDF_STATUS error = HPDF_OK;  // the first one reported
    HPDF_STATUS detail = 0;

    ~Library() {
        if (doc) HPDF_Free(doc);
    }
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

HPDF_REAL pt(double mm) {
    return static_cast<HPDF_REAL>(mm * kPointsPerMm);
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
    lib_->doc = HPDF_New(on_error, lib_.get());
    if (!lib_->doc) {
        lib_->error = HPDF_FAILD_TO_ALLOC_MEM;
        return;
    }
    HPDF_Doc doc = lib_->doc;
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
    HPDF_Page_SetSize(
        page, setup_.sheet.paper == PaperSize::kA4 ? HPDF_PAGE_SIZE_A4 : HPDF_PAGE_SIZE_LETTER,
        HPDF_PAGE_PORTRAIT);
    const double page_height = HPDF_Page_GetHeight(page);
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
            HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(pt(r.left + setup_.offset_x) + inset),
                                static_cast<HPDF_REAL>(
                                    page_height - pt(r.top + setup_.offset_y + r.height) + inset),
                                static_cast<HPDF_REAL>(pt(r.width) - 2 * inset),
                                static_cast<HPDF_REAL>(pt(r.height) - 2 * inset));
        }
        HPDF_Page_Stroke(page);
    }
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, lib_->font, static_cast<HPDF_REAL>(setup_.text.size));
    HPDF_Page_SetTextLeading(page, static_cast<HPDF_REAL>(setup_.text.leading));
    return lib_->ok();
}

void SheetPdf::finish_page() {
    if (lib_->page) HPDF_Page_EndText(lib_->page);
    lib_->page = nullptr;
}

bool SheetPdf::add(const Label& label) {
    if (!lib_->ok()) return false;
    if (place_ >= setup_.sheet.labels()) {
        finish_page();
        place_ = 0;
    }
    if (!lib_->page && !start_page()) return false;
    HPDF_Page page = lib_->page;

    const Rect r = label_rect(setup_.sheet, place_);
    const double page_height = HPDF_Page_GetHeight(page);
    const double x = pt(r.left + setup_.offset_x + setup_.text.left);
    const double first_baseline =
        page_height - pt(r.top + setup_.offset_y + setup_.text.first_baseline);
    // Each line moves down one leading before it is shown, so the text
    // starts one leading above the first baseline.
    HPDF_Page_SetTextMatrix(page, 1, 0, 0, 1, static_cast<HPDF_REAL>(x),
                            static_cast<HPDF_REAL>(first_baseline + setup_.text.leading));
    // Blank lines after the last printed one need no move.
    std::size_t shown = label.line_count;
    while (shown > 0 && label.lines[shown - 1].text.empty())
        --shown;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string& text = label.lines[i].text;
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
