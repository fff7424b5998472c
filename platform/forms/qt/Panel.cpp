/*
 * Gives a panel a widget that draws its outer and inner bevel. Each paint asks the panel for both
 * cuts again, so the widget holds no copy that could go stale.
 */
#include "Bevel.h"
#include "QtBackend.h"

#include <QPaintEvent>
#include <QWidget>

namespace {

class PanelWidget final : public QWidget {
  public:
    explicit PanelWidget(const TPanel& panel) : panel_(panel) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QRect edge = rect();
        // The outer bevel first, the inner one just inside it.
        for (TBevelCut cut : {panel_.BevelOuter(), panel_.BevelInner()}) {
            if (cut == bvNone)
                continue;
            const bool lowered = cut == bvLowered;
            forms_qt::DrawEdge(painter, edge, lowered ? forms_qt::BtnShadow : forms_qt::BtnHighlight,
                               lowered ? forms_qt::BtnHighlight : forms_qt::BtnShadow);
            // Only a drawn bevel moves the edge in: with bvNone outside, the inner one lies on the
            // widget's own border.
            edge.adjust(1, 1, -1, -1);
        }
    }

  private:
    const TPanel& panel_;
};

} // namespace

std::unique_ptr<TControlPeer> forms_backend::NewPanelPeer(TPanel& panel) {
    return std::make_unique<TControlHandle>(panel, new PanelWidget(panel));
}
