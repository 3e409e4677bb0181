#pragma once
// Between the behaviour layer's UTF-8 texts and paths and Windows' UTF-16.

#include "win32.h"

#include <string>

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A control's text, and setting it.
std::string TextOf(HWND control);
void SetText(HWND control, const std::string& text);
