#include "Startup.h"

#include "CWDB.h"
#include "Env.h"
#include "Rec.h"
#include "ShowCW.h"
#include "ShowString.h"
#include "TLV.h"

namespace {
// The globals name the instances created here until a modal opening replaces
// them; a window going away takes its global with it only if it still names it.
template <typename Form> void Forget(Form*& global, const std::unique_ptr<Form>& form) {
    if (global == form.get())
        global = nullptr;
}
} // namespace

Windows::Windows() {
    form1 = std::make_unique<TForm1>();
    Form1 = form1.get();
    form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    form4 = std::make_unique<TForm4>();
    Form4 = form4.get();
    form5 = std::make_unique<TForm5>();
    Form5 = form5.get();
    form6 = std::make_unique<TForm6>();
    Form6 = form6.get();
}

Windows::~Windows() {
    Forget(Form6, form6);
    Forget(Form5, form5);
    Forget(Form4, form4);
    Forget(Form3, form3);
    Forget(Form2, form2);
    Forget(Form1, form1);
    form6.reset();
    form5.reset();
    form4.reset();
    form3.reset();
    form2.reset();
    form1.reset();
}
