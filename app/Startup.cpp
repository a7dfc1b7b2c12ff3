#include "Startup.h"

#include "TableEditorDialog.h"
#include "SoundOptionsDialog.h"
#include "RecorderDialog.h"
#include "ReceiveWindow.h"
#include "DecodeWindow.h"
#include "MainWindow.h"

namespace {
// The globals name the instances created here until a modal opening replaces
// them; a window going away takes its global with it only if it still names it.
template <typename Form> void forget(Form*& global, const std::unique_ptr<Form>& form) {
    if (global == form.get())
        global = nullptr;
}
} // namespace

Windows::Windows() {
    form1 = std::make_unique<MainWindow>();
    Form1 = form1.get();
    form2 = std::make_unique<SoundOptionsDialog>();
    Form2 = form2.get();
    form3 = std::make_unique<RecorderDialog>();
    Form3 = form3.get();
    form4 = std::make_unique<ReceiveWindow>();
    Form4 = form4.get();
    form5 = std::make_unique<DecodeWindow>();
    Form5 = form5.get();
    form6 = std::make_unique<TableEditorDialog>();
    Form6 = form6.get();
}

Windows::~Windows() {
    forget(Form6, form6);
    forget(Form5, form5);
    forget(Form4, form4);
    forget(Form3, form3);
    forget(Form2, form2);
    forget(Form1, form1);
    form6.reset();
    form5.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    form1.reset();
}
