#pragma once
// The six windows, created in their fixed order into their global references.
// Only the main window is shown.

#include <memory>

class MainWindow;
class SoundOptionsDialog;
class RecorderDialog;
class ReceiveWindow;
class DecodeWindow;
class TableEditorDialog;

struct Windows {
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Destroyed in reverse order of creation.
    std::unique_ptr<MainWindow> form1;
    std::unique_ptr<SoundOptionsDialog> form2;
    std::unique_ptr<RecorderDialog> form3;
    std::unique_ptr<ReceiveWindow> form4;
    std::unique_ptr<DecodeWindow> form5;
    std::unique_ptr<TableEditorDialog> form6;
};
