#pragma once
// Between the behaviour layer's UTF-8 texts and paths and Windows' UTF-16
// (WideText and Utf8Text), and the controls that show them.

#include "wide_text.h"
#include "win32.h"

#include <string>

using quorvel::Utf8Text;
using quorvel::WideText;

// A control's text, and setting it.
std::string TextOf(HWND control);
void SetText(HWND control, const std::string& text);
