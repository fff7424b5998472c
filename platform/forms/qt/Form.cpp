#include "PaintSchedule.h"
#include "QtBackend.h"

#include <QGuiApplication>
#include <QScreen>

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

namespace {

// Left and Top count from the primary monitor's top-left corner, like every
// screen coordinate of the program; Qt's count from the top-left of the whole
// desktop.
QPoint PrimaryOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

class FormWidget final : public QWidget {
  public:
    explicit FormWidget(TForm& form)
        : form_(form), schedule_(*this, [this] { pacer_.SlotReached(); }), pacer_(schedule_, [this] {
              // What the held requests left dirty is still in Qt's keeping.
              QEvent request(QEvent::UpdateRequest);
              QWidget::event(&request);
          }) {}

    TPaintPacer& Pacer() { return pacer_; }

  protected:
    // Every repaint a widget of the form asks for (update(), a label's new text,
    // a move) reaches the window as one update request, which paints whatever is
    // dirty. One that takes in a change of the program's (forms_qt::ProgramChanged)
    // and comes too soon after the last such paint is held; Qt posts no other
    // while it waits, and the slot sends it. A caret's blink alone paints at once.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && !pacer_.Request())
            return true;
        return QWidget::event(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        TFormAccess::Closed(form_);
    }
    // The user or the window manager may move the window; Left and Top follow.
    void moveEvent(QMoveEvent* event) override {
        FrameChanged();
        QWidget::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        FrameChanged();
        QWidget::resizeEvent(event);
    }

  private:
    void FrameChanged() {
        const QRect frame = frameGeometry().translated(-PrimaryOrigin());
        TFormAccess::FrameChanged(form_, frame.x(), frame.y(), frame.width(), frame.height());
    }

    TForm& form_;
    QtPaintSchedule schedule_;
    TPaintPacer pacer_;
};

class FormHandle final : public TControlHandle {
  public:
    explicit FormHandle(TForm& form) : TControlHandle(form, new FormWidget(form)) {}

    TForm& Form() const { return static_cast<TForm&>(*control); }

    void SetText(std::string_view caption) override { widget->setWindowTitle(forms_qt::ToQString(caption)); }

    // A form is a window of its own.
    void SetVisible(bool visible) override { widget->setVisible(visible); }

    // For a window Qt moves the frame, which is what Left and Top describe.
    void PlaceFrame(int left, int top, int clientWidth, int clientHeight, bool sizeable) override {
        widget->move(PrimaryOrigin() + QPoint(left, top));
        if (sizeable) {
            widget->setMinimumSize(0, 0);
            widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            widget->resize(clientWidth, clientHeight);
        } else {
            // Equal minimum and maximum sizes tell the window manager not to resize.
            widget->setFixedSize(clientWidth, clientHeight);
        }
        const QRect frame = widget->frameGeometry();
        TFormAccess::FrameChanged(Form(), left, top, frame.width(), frame.height());
    }

    void SetWindowStyle(TFormBorderStyle border, TBorderIcons icons, TFormStyle style) override {
        Qt::WindowFlags flags = Qt::Window;
        if (border == bsNone) {
            flags |= Qt::FramelessWindowHint;
        } else {
            // Customize: only the buttons asked for below, nothing the platform adds.
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (icons.Contains(biSystemMenu)) {
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                const bool dialog = border == bsDialog;
                if (icons.Contains(biMinimize) && !dialog)
                    flags |= Qt::WindowMinimizeButtonHint;
                if (icons.Contains(biMaximize) && !dialog)
                    flags |= Qt::WindowMaximizeButtonHint;
            }
        }
        if (style == fsStayOnTop)
            flags |= Qt::WindowStaysOnTopHint;
        if (widget->windowFlags() == flags)
            return;
        // New flags hide a shown window; it comes back at the same place.
        const bool shown = widget->isVisible();
        widget->setWindowFlags(flags);
        const TForm& form = Form();
        PlaceFrame(form.Left(), form.Top(), form.ClientWidth(), form.ClientHeight(), border == bsSizeable);
        if (shown)
            widget->show();
    }

    void BringToFront(TFormStyle) override {
        widget->show();
        widget->raise();
    }

    bool HoldsFocus() const override { return widget->focusWidget() != nullptr; }

    void Close() override { widget->close(); }

    TPaintPacer* Pacer() override {
        auto* form = static_cast<FormWidget*>(widget.data());
        return form ? &form->Pacer() : nullptr;
    }
};

} // namespace

void forms_qt::ProgramChanged(QWidget* widget) {
    if (auto* form = widget ? dynamic_cast<FormWidget*>(widget->window()) : nullptr)
        form->Pacer().Changed();
}

std::unique_ptr<TControlPeer> forms_backend::NewFormPeer(TForm& form) {
    return std::make_unique<FormHandle>(form);
}
