// What the forms tests share: a fresh application per test on the one toolkit
// instance of the process, and a form to put controls on.
#pragma once

#include "QtBackend.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

// Names each row of a table test after its name field.
struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

struct ShownBox {
    std::string title;
    std::string text;
    TMessageBoxIcon icon;
};

class FormsTest : public testing::Test {
  protected:
    FormsTest() {
        app.Initialize();
        app.SetTitle("Tivorel");
        app.SetMessageBoxHook(
            [this](const std::string& title, const std::string& text, TMessageBoxIcon icon) {
                boxes.push_back({title, text, icon});
            });
        form = new TForm(&app);
    }

    static QWidget* WidgetOf(const TControl& control) { return forms_qt::WidgetOf(control); }

    static QImage Grab(const TControl& control) { return WidgetOf(control)->grab().toImage(); }

    std::vector<ShownBox> boxes; // outlives app, whose teardown could still report
    TApplication app;
    TForm* form = nullptr;
};
