#include "QtBackend.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

#include <limits>

using forms_qt::WidgetOf;

struct TEditAccess {
    static void TextChanged(TEdit& edit, const QString& text) { edit.text_ = text.toStdString(); }

    // Each typed character passes OnKeyPress; what comes back is what to insert.
    static QString FilterTyped(TEdit& edit, const QString& typed) {
        if (!edit.OnKeyPress)
            return typed;
        QString kept;
        for (qsizetype i = 0; i < typed.size();) {
            const qsizetype length = typed.at(i).isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
            const QString character = typed.mid(i, length);
            i += length;
            // An 8-bit handler cannot hold a character beyond ASCII; '?' is what an
            // ANSI program sees for a character outside its code page.
            const char original = character.size() == 1 && character.at(0).unicode() < 0x80
                                      ? static_cast<char>(character.at(0).unicode())
                                      : '?';
            char key = original;
            bool failed = true;
            InvokeHandler([&] {
                edit.OnKeyPress(&edit, key);
                failed = false;
            });
            // A handler that fails takes the key with it, as an unhandled error
            // in the message loop would.
            if (failed || key == 0)
                continue;
            kept += key == original ? character : QString(QChar(static_cast<unsigned char>(key)));
        }
        return kept;
    }
};

namespace {

// Keys that move the focus or edit the text without typing a character.
bool TypesCharacter(const QKeyEvent* event) {
    if (event->text().isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        return true;
    }
}

class EditWidget final : public QLineEdit {
  public:
    explicit EditWidget(TEdit* edit) : edit_(edit) {
        // A field holds whatever is put in it; Qt would otherwise cut a paste at
        // 32767 characters and report a text the user never entered.
        setMaxLength(std::numeric_limits<int>::max());
        // A field takes text by typing and pasting only. A drop would put text in
        // past the key filter, and the window offers no drag-and-drop anywhere.
        setAcceptDrops(false);
        connect(this, &QLineEdit::textChanged, this,
                [this](const QString& text) { TEditAccess::TextChanged(*edit_, text); });
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat())
            pressed_.insert(event->key());
        if (!edit_->OnKeyPress || !TypesCharacter(event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        const QString kept = TEditAccess::FilterTyped(*edit_, event->text());
        if (kept.isEmpty()) {
            event->accept();
            return;
        }
        if (kept == event->text()) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // The handler changed the character: the field gets the new one as typed text.
        QKeyEvent changed(event->type(), Qt::Key_unknown, event->modifiers(), kept, event->isAutoRepeat());
        QLineEdit::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
    }

    void keyReleaseEvent(QKeyEvent* event) override {
        // Only a key that went down in this field comes up in it. A release whose
        // press went elsewhere (Enter that closed an error box, then landed here
        // with the focus) would otherwise jump again and reopen the box at once.
        const bool pressedHere = !event->isAutoRepeat() && pressed_.remove(event->key());
        if (edit_->OnKeyUp && pressedHere) {
            WORD key = forms_qt::VirtualKeyOf(event->key(), event->modifiers());
            if (key != 0) {
                const TShiftState shift = forms_qt::ShiftStateOf(event->modifiers());
                InvokeHandler([&] { edit_->OnKeyUp(edit_, key, shift); });
            }
        }
        QLineEdit::keyReleaseEvent(event);
    }

    // Text from an input method is typed text too.
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!edit_->OnKeyPress || event->commitString().isEmpty()) {
            QLineEdit::inputMethodEvent(event);
            return;
        }
        const QString kept = TEditAccess::FilterTyped(*edit_, event->commitString());
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
    }

    // Refused here as well: acceptDrops only tells the drag manager where not to
    // deliver, and a drop event may still come in some other way.
    void dragEnterEvent(QDragEnterEvent* event) override { event->ignore(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->ignore(); }
    void dropEvent(QDropEvent* event) override { event->ignore(); }

    void focusOutEvent(QFocusEvent* event) override {
        pressed_.clear();
        QLineEdit::focusOutEvent(event);
    }

  private:
    TEdit* edit_;
    QSet<int> pressed_;
};

} // namespace

TEdit::TEdit(TComponent* owner)
    : TWinControl(owner, std::make_unique<TControlHandle>(new EditWidget(this))) {}

TEdit::~TEdit() {
    // No text signal may reach a half-destroyed edit.
    if (QWidget* widget = WidgetOf(*this))
        widget->disconnect();
}

void TEdit::SetText(std::string_view text) {
    if (text == text_)
        return;
    text_ = text;
    WidgetOf<QLineEdit>(*this)->setText(forms_qt::ToQString(text_));
}
