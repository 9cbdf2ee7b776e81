/*
 * Tracks where the pane's text came from, so that a save can pick its form. set() takes a baseline
 * from the document, contentsChanged() measures each later change against it, and formToSave()
 * reads the outcome.
 */
#include "ui/pane_form.h"

#include <QTextDocument>

void PaneForm::set(const QTextDocument *document, const LyricForm &form)
{
    form_ = form;
    inPlaceOfSong_ = false;
    if (form.kind == LyricForm::Plain || form.kind == LyricForm::Rich) {
        readForms_.insert(form.path, form);
    } else if (form.kind == LyricForm::Chords) {
        // Text typed in place of a page is no chord document: it goes to a
        // chord song's file as plain text in the song's encoding.
        readForms_.insert(form.path, LyricForm(LyricForm::Plain, form.encoding, form.path));
    }
    length_ = document->characterCount();
    pageText_ = form.kind == LyricForm::ProgramPage ? document->toRawText() : QString();
}

void PaneForm::setNothingRead(const QTextDocument *document)
{
    set(document, {LyricForm::ProgramPage, TextEncoding::Utf8});
}

void PaneForm::contentsChanged(const QTextDocument *document, int position, int removed)
{
    const bool page = form_.kind == LyricForm::ProgramPage;
    // length_ still holds the count from before this change, so this test must come before the
    // update below.
    if (position == 0 && removed > 0 && removed >= length_)
        form_ = LyricForm();
    length_ = document->characterCount();
    if (form_.kind == LyricForm::ProgramPage && document->toRawText() != pageText_)
        form_ = LyricForm();
    if (page && form_.kind != LyricForm::ProgramPage) {
        inPlaceOfSong_ = true;
        pageText_.clear();
    }
}

LyricForm PaneForm::formToSave(const QByteArray &path) const
{
    // A path missing from readForms_ falls back to form_, which contentsChanged() has by then
    // reset to a default LyricForm.
    if (inPlaceOfSong_)
        return readForms_.value(path, form_);
    return form_;
}
