// The real main window on Qt's offscreen platform over a fake desktop: a screen
// whose every pixel has a colour made from its coordinates, extending 100 pixels
// left of and 50 above the primary monitor, and a pointer the test moves.
#pragma once

#include "desktop/Desktop.h"
#include "desktop/FakeScreen.h"
#include "forms/Application.h"
#include "gdi/SoftGdi.h"
#include "qt/QtBackend.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

class Form1Test : public testing::Test {
  protected:
    static constexpr int GridWidth = 400;
    static constexpr int GridHeight = 300;
    static constexpr POINT Origin{100, 50};

    Form1Test() : screen(GridWidth, GridHeight, Origin) {
        // Coordinates are relative to the primary monitor: x runs from -100 to 299 and y from -50
        // to 249.
        for (int y = -Origin.y; y < GridHeight - Origin.y; ++y)
            for (int x = -Origin.x; x < GridWidth - Origin.x; ++x)
                screen.SetPixel(x, y, ColorAt(x, y));
        // The screen must be in place before CreateForm below, because the window takes it while
        // being created.
        desktop::SetScreen(&screen);
        app.Initialize();
        app.SetTitle("Tivorel");
        app.SetMessageBoxHook([this](const std::string& title, const std::string& text, TMessageBoxIcon) {
            boxes.push_back(title + ": " + text);
        });
        // These globals outlive a fixture, and a test may end while hovering, so each test starts
        // them afresh.
        SignalPresent = true;
        ScreenDC = nullptr;
        app.CreateForm(Form1);
    }
    ~Form1Test() override { desktop::SetScreen(nullptr); }

    // The byte casts wrap, also for negative coordinates: (40, 30) gives red 121, green 152, blue
    // 54, and x = -100 gives red 213.
    static COLORREF ColorAt(int x, int y) {
        return RGB(static_cast<BYTE>(x * 3 + 1), static_cast<BYTE>(y * 5 + 2), static_cast<BYTE>(x ^ y));
    }

    // Calls the timer's handler directly, so a tick needs neither elapsed time nor an event loop.
    void Tick() { Form1->Timer1->OnTimer(Form1->Timer1); }

    static QWidget* WidgetOf(const TControl& control) { return forms_qt::WidgetOf(control); }

    // sendEvent runs the handlers before it returns. The fake screen's pointer stays where it was;
    // only the widget sees this move.
    void HoverImage() {
        QWidget* widget = WidgetOf(*Form1->Image1);
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), widget->mapToGlobal(QPointF(50, 50)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    void LeaveImage() {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(WidgetOf(*Form1->Image1), &leave);
    }

    const TBitmap& Picture() const { return Form1->Image1->Picture().Bitmap(); }
    // The bitmap holds red and blue the other way round from COLORREF. Needs a picture, so call it
    // after a tick.
    COLORREF PicturePixel(int x, int y) const { return softgdi::SwapRedBlue(Picture().ScanLine(y)[x]); }

    // Members are destroyed in reverse order, so the screen and the boxes the hook writes to
    // outlive the application.
    desktop::FakeScreen screen;
    std::vector<std::string> boxes;
    TApplication app;
};
