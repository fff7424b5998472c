// What the forms tests share on either backend: a fresh application per test
// with its message boxes caught, and a form to put controls on. What a test needs
// from the toolkit itself (its event loop, the text a window shows, where it
// sits) comes from the backend's BackendProbe.h.
#pragma once

#include "BackendProbe.h"
#include "forms/Application.h"
#include "forms/Form.h"

#include <gtest/gtest.h>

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
        form->SetBounds(0, 0, 400, 300);
        form->SetClientWidth(314);
        form->SetClientHeight(220);
    }

    // Shows the form and waits until it has the keyboard, as a window the user
    // just brought up has.
    void ShowAndFocus() {
        form->Show();
        ASSERT_TRUE(probe::Activate(*form)) << "the form never became the active window";
    }

    std::vector<ShownBox> boxes; // outlives app, whose teardown could still report
    TApplication app;
    TForm* form = nullptr;
};
