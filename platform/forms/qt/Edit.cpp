#include "QtBackend.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>

#include <limits>

namespace {

// Each typed character passes OnKeyPress; what comes back is what to insert.
QString FilterTyped(TEdit& edit, const QString& typed) {
    QString kept;
    for (qsizetype i = 0; i < typed.size();) {
        const bool pair = typed.at(i).isHighSurrogate() && i + 1 < typed.size();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(typed.at(i), typed.at(i + 1)) : typed.at(i).unicode();
        const QString character = typed.mid(i, pair ? 2 : 1);
        i += pair ? 2 : 1;
        char key = 0;
        switch (TEditAccess::Typed(edit, code, key)) {
        case TTypedResult::Dropped:
            break;
        case TTypedResult::Kept:
            kept += character;
            break;
        case TTypedResult::Replaced:
            kept += QString(QChar(static_cast<unsigned char>(key)));
            break;
        }
    }
    return kept;
}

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
    explicit EditWidget(TEdit& edit) : edit_(edit) {
        // A field holds whatever is put in it; Qt would otherwise cut a paste at
        // 32767 characters and report a text the user never entered.
        setMaxLength(std::numeric_limits<int>::max());
        // A field takes text by typing and pasting only. A drop would put text in
        // past the key filter, and the window offers no drag-and-drop anywhere.
        setAcceptDrops(false);
        connect(this, &QLineEdit::textChanged, this,
                [this](const QString& text) { TEditAccess::TextChanged(edit_, text.toStdString()); });
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        TEditAccess::KeyDown(edit_, forms_qt::VirtualKeyOf(event->key(), event->modifiers()),
                             event->isAutoRepeat());
        if (!edit_.OnKeyPress || !TypesCharacter(event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        const QString kept = FilterTyped(edit_, event->text());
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
        WORD key = forms_qt::VirtualKeyOf(event->key(), event->modifiers());
        TEditAccess::KeyUp(edit_, key, event->isAutoRepeat(), forms_qt::ShiftStateOf(event->modifiers()));
        QLineEdit::keyReleaseEvent(event);
    }

    // Text from an input method is typed text too.
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!edit_.OnKeyPress || event->commitString().isEmpty()) {
            QLineEdit::inputMethodEvent(event);
            return;
        }
        const QString kept = FilterTyped(edit_, event->commitString());
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
    }

    // Refused here as well: acceptDrops only tells the drag manager where not to
    // deliver, and a drop event may still come in some other way.
    void dragEnterEvent(QDragEnterEvent* event) override { event->ignore(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->ignore(); }
    void dropEvent(QDropEvent* event) override { event->ignore(); }

    // Qt selects the text itself for Tab, Shift+Tab and a shortcut; the field's
    // rule says so too.
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            TEditAccess::Entered(edit_);
    }

    void focusOutEvent(QFocusEvent* event) override {
        TEditAccess::FocusLost(edit_);
        QLineEdit::focusOutEvent(event);
    }

  private:
    TEdit& edit_;
};

class EditHandle final : public TControlHandle {
  public:
    explicit EditHandle(TEdit& edit) : TControlHandle(edit, new EditWidget(edit)) {}

    void SetText(std::string_view text) override {
        static_cast<QLineEdit*>(widget.data())->setText(forms_qt::ToQString(text));
    }
    void SelectAll() override {
        if (widget)
            static_cast<QLineEdit*>(widget.data())->selectAll();
    }
    void Detach() override {
        if (widget)
            widget->disconnect();
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewEditPeer(TEdit& edit) {
    return std::make_unique<EditHandle>(edit);
}
