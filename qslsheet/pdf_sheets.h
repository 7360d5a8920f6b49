// The PDF of a run, made with libharu: one page per sheet, every label's
// lines in Courier at their place, and the whole file kept in memory until
// it is copied into its output file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logfile/file_io.h"
#include "logfile/label_file.h"
#include "qslsheet/layout.h"
#include "qslsheet/sheets.h"

namespace qslsheet {

struct PageSetup {
    Sheet sheet;
    TextPlacement text;
    int first_place = 0;       // the place of the first label on the first sheet, from 0
    double offset_x = 0;       // mm, to the right
    double offset_y = 0;       // mm, down
    bool outline = false;      // draw each label's border
    std::int64_t date = 0;     // seconds since 1970 UTC: the document's dates
    std::uint64_t labels = 0;  // how many labels will come
};

// The character of the PDF's text encoding (WinAnsi) for a byte of a DOS
// label file (code page 437): the same for printable ASCII, the letter or
// sign of the other code page where it has one, '?' for anything else.
char winansi_from_dos(char c);

class SheetPdf {
  public:
    explicit SheetPdf(const PageSetup& setup);
    ~SheetPdf();
    SheetPdf(const SheetPdf&) = delete;
    SheetPdf& operator=(const SheetPdf&) = delete;

    // Puts the label at the next place, on a new sheet where the last one
    // is full. False once libharu has failed (see error()).
    bool add(const logfile::Label& label);

    // Writes the whole document into out (not closing it). False when
    // libharu failed; a failed write shows in out.error().
    bool write(logfile::OutputFile& out);

    // Sheets begun so far.
    std::uint64_t pages() const { return pages_; }

    // What libharu reported, or empty.
    std::string error() const;

    // libharu's document and what its error handler reports.
    struct Library;

  private:
    bool start_page();
    void finish_page();

    std::unique_ptr<Library> lib_;
    PageSetup setup_;
    float page_width_ = 0;  // pt
    float page_height_ = 0;
    std::uint64_t placed_ = 0;  // labels added
    std::uint64_t pages_ = 0;
    int place_ = 0;  // the next place on the current page
    // The start of the current text line on the page, in pt: labels are
    // reached by moves relative to it, which are shorter in the file than a
    // whole text matrix for each.
    double line_x_ = 0;
    double line_y_ = 0;
    std::string line_;
};

}  // namespace qslsheet
