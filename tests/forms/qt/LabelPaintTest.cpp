// A label lays out its caption once for measuring and painting; what it shows
// must still be what a QLabel with the same settings shows, pixel for pixel.
#include "FormsTestSupport.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"

#include <QFontMetrics>
#include <QImage>

#include <QLabel>
#include <utility>

namespace {

using LabelPaintTest = FormsTest;

QImage AsQLabelPaintsIt(const QWidget& shown, const QString& text) {
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference.setMargin(0);
    reference.setIndent(0);
    reference.setFont(shown.font());
    // Only roles set on a widget itself survive setPalette; the shown label's
    // come from its parents.
    QPalette palette;
    palette.setColor(QPalette::Window, shown.palette().color(QPalette::Window));
    palette.setColor(QPalette::WindowText, shown.palette().color(QPalette::WindowText));
    reference.setPalette(palette);
    reference.setAutoFillBackground(true);
    reference.setContentsMargins(shown.contentsMargins());
    reference.setText(text);
    reference.resize(shown.size());
    return reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Shown(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(LabelPaintTest, ShowsWhatAQLabelShowsAndIsAsWideAsItsText) {
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    group->SetBounds(8, 65, 200, 88);
    auto* label = new TLabel(form);
    label->SetParent(group);
    label->SetLeft(42);
    label->SetTop(68);
    form->Show();
    QWidget* widget = probe::WidgetOf(*label);
    // Each caption replaces the one before, so a layout kept too long shows.
    for (const char* caption : {"0", "0, 128, 255", "0080FF", "-1280, 15", "No signal!", "Для перехода",
                                "255, 255, 255", "FFFFFF", " 1 "}) {
        SCOPED_TRACE(caption);
        label->SetCaption(caption);
        const QString text = QString::fromUtf8(caption);
        EXPECT_EQ(label->Width(), widget->fontMetrics().horizontalAdvance(text));
        EXPECT_EQ(Shown(*widget), AsQLabelPaintsIt(*widget, text));
    }
    // A new font alone lays the caption out anew: Tahoma bigger and bold, and
    // fonts whose leading is nought or positive where Tahoma's is negative.
    const QString text = QStringLiteral("0, 128, 255");
    label->SetCaption("0, 128, 255");
    for (const auto& [name, height] :
         {std::pair{"Tahoma", 15}, std::pair{"DejaVu Serif", 17}, std::pair{"URW Gothic", 17}}) {
        SCOPED_TRACE(name);
        label->Font().SetName(name);
        label->Font().SetHeight(height);
        label->Font().SetBold(true);
        EXPECT_EQ(label->Width(), widget->fontMetrics().horizontalAdvance(text));
        EXPECT_EQ(Shown(*widget), AsQLabelPaintsIt(*widget, text));
    }
}

} // namespace
