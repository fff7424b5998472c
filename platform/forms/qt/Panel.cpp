#include "Bevel.h"
#include "QtBackend.h"

#include <QPaintEvent>
#include <QWidget>

using forms_qt::WidgetOf;

namespace {

class PanelWidget final : public QWidget {
  public:
    explicit PanelWidget(TPanel* panel) : panel_(panel) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect edge = rect();
        // The outer bevel first, the inner one just inside it.
        for (TBevelCut cut : {panel_->BevelOuter(), panel_->BevelInner()}) {
            if (cut == bvNone)
                continue;
            const bool lowered = cut == bvLowered;
            forms_qt::DrawEdge(painter, edge, lowered ? forms_qt::BtnShadow : forms_qt::BtnHighlight,
                               lowered ? forms_qt::BtnHighlight : forms_qt::BtnShadow);
            edge.adjust(1, 1, -1, -1);
        }
    }

  private:
    TPanel* panel_;
};

} // namespace

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner, std::make_unique<TControlHandle>(new PanelWidget(this))) {}

TPanel::~TPanel() = default;

void TPanel::SetBevelOuter(TBevelCut cut) {
    if (cut == bevelOuter_)
        return;
    bevelOuter_ = cut;
    WidgetOf(*this)->update();
}

void TPanel::SetBevelInner(TBevelCut cut) {
    if (cut == bevelInner_)
        return;
    bevelInner_ = cut;
    WidgetOf(*this)->update();
}
