#include "QtBackend.h"

#include <QGuiApplication>
#include <QScreen>

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

using forms_qt::WidgetOf;

struct TFormAccess {
    static void FrameChanged(TForm& form, const QRect& frame) {
        form.UpdateBounds(frame.x(), frame.y(), frame.width(), frame.height());
    }
};

namespace {

class FormWidget final : public QWidget {
  public:
    explicit FormWidget(TForm* form) : form_(form) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (Application && Application->MainForm() == form_)
            Application->Terminate();
    }
    // The user or the window manager may move the window; Left and Top follow.
    void moveEvent(QMoveEvent* event) override {
        TFormAccess::FrameChanged(*form_, frameGeometry());
        QWidget::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        TFormAccess::FrameChanged(*form_, frameGeometry());
        QWidget::resizeEvent(event);
    }

  private:
    TForm* form_;
};

} // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, std::make_unique<TControlHandle>(new FormWidget(this))) {
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    ApplyWindowFlags();
    ApplyBounds();
}

TForm::~TForm() {
    // The controls go while our widget still holds them.
    DestroyComponents();
}

void TForm::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    WidgetOf(*this)->setWindowTitle(forms_qt::ToQString(caption_));
}

int TForm::ClientWidth() const {
    return clientWidth_;
}
int TForm::ClientHeight() const {
    return clientHeight_;
}

void TForm::SetClientWidth(int width) {
    clientWidth_ = std::max(0, width);
    ApplyClientSize();
}

void TForm::SetClientHeight(int height) {
    clientHeight_ = std::max(0, height);
    ApplyClientSize();
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // The frame keeps its thickness; the client area takes the rest.
    clientWidth_ = std::max(0, width - (Width() - clientWidth_));
    clientHeight_ = std::max(0, height - (Height() - clientHeight_));
    UpdateBounds(left, top, Width(), Height());
    ApplyBounds();
    ApplyClientSize();
}

// For a window Qt moves the frame, which is what Left and Top describe. They
// count from the primary monitor's top-left corner, like every screen coordinate
// of the program; Qt's count from the top-left of the whole desktop.
void TForm::ApplyBounds() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    WidgetOf(*this)->move(origin + QPoint(Left(), Top()));
}

void TForm::ApplyClientSize() {
    QWidget* widget = WidgetOf(*this);
    if (borderStyle_ == bsSizeable) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        widget->resize(clientWidth_, clientHeight_);
    } else {
        // Equal minimum and maximum sizes tell the window manager not to resize.
        widget->setFixedSize(clientWidth_, clientHeight_);
    }
    const QRect frame = widget->frameGeometry();
    UpdateBounds(Left(), Top(), frame.width(), frame.height());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    if (icons == borderIcons_)
        return;
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_)
        return;
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Window;
    if (borderStyle_ == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // Customize: only the buttons asked for below, nothing the platform adds.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_.Contains(biSystemMenu)) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            const bool dialog = borderStyle_ == bsDialog;
            if (borderIcons_.Contains(biMinimize) && !dialog)
                flags |= Qt::WindowMinimizeButtonHint;
            if (borderIcons_.Contains(biMaximize) && !dialog)
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (formStyle_ == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    QWidget* widget = WidgetOf(*this);
    if (widget->windowFlags() == flags)
        return;
    // New flags hide a shown window; it comes back at the same place.
    const bool shown = widget->isVisible();
    widget->setWindowFlags(flags);
    ApplyBounds();
    ApplyClientSize();
    if (shown)
        widget->show();
}

void TForm::Show() {
    SetVisible(true);
    QWidget* widget = WidgetOf(*this);
    widget->show();
    widget->raise();
    if (!widget->focusWidget()) {
        // Like a dialog: the first field in tab order starts with the focus.
        std::vector<TWinControl*> chain;
        CollectFocusChain(chain);
        for (TWinControl* control : chain)
            if (control->Visible() && control->Enabled()) {
                control->SetFocus();
                break;
            }
    }
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::Close() {
    WidgetOf(*this)->close();
}

void TForm::AfterConstruction() {
    if (created_)
        return;
    created_ = true;
    if (OnCreate)
        InvokeHandler([this] { OnCreate(this); });
}
