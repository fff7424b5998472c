#include "PaintSchedule.h"
#include "QtBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

#include <utility>

namespace {

// Left and Top count from the primary monitor's top-left corner, like every
// screen coordinate of the program; Qt's count from the top-left of the whole
// desktop.
QPoint PrimaryOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

// The paints of a form's widgets, at the pace the form decides. Every repaint a
// widget asks for (update(), a label's new text, a move) reaches the window as
// one update request, which paints whatever is dirty. While a change of the
// program's waits for the slot, the update requests are held (Qt posts no other
// meanwhile), and the slot or a later change let through sends one.
class FormPaints final : public TFormPaints {
  public:
    FormPaints(QWidget& window, TForm& form)
        : window_(window), schedule_(window, [&form] { TFormAccess::SlotReached(form); }) {}

    TPaintPacer::TSchedule& Schedule() override { return schedule_; }
    void Paint(TControlPeer& window) override { window.Invalidate(); }
    void Hold(TControlPeer& window) override {
        holding_ = true;
        window.Invalidate();
    }
    void ReleaseHeld() override {
        holding_ = false;
        if (std::exchange(requestHeld_, false))
            QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    void PaintHeldNow() override {
        holding_ = false;
        if (std::exchange(requestHeld_, false)) {
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&window_, &request);
        }
    }
    // The frame ends with the update request that paints it.
    void FrameOpened() override { paintDue_ = true; }

    // The window's update request: false when it is to wait. The paint of a
    // frame goes ahead although a later change waits: it shows the newest.
    bool LetThrough() {
        if (holding_ && !paintDue_) {
            requestHeld_ = true;
            return false;
        }
        paintDue_ = false;
        return true;
    }

  private:
    QWidget& window_;
    QtPaintSchedule schedule_;
    bool holding_ = false;
    bool requestHeld_ = false;
    bool paintDue_ = false;
};

class FormWidget final : public QWidget {
  public:
    explicit FormWidget(TForm& form) : form_(form), paints_(*this, form) {}

    FormPaints& Paints() { return paints_; }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QWidget::event(event);
        if (!paints_.LetThrough())
            return true;
        const bool handled = QWidget::event(event);
        TFormAccess::FrameEnded(form_);
        return handled;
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
    FormPaints paints_;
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

    TFormPaints* Paints() override {
        auto* form = static_cast<FormWidget*>(widget.data());
        return form ? &form->Paints() : nullptr;
    }
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewFormPeer(TForm& form) {
    return std::make_unique<FormHandle>(form);
}
