// The view of pages of text: an interface that keeps nothing.
#include "shell/TextView.h"

TextView &TextView::Assign(const char *) { return *this; }

TextView &TextView::Append(const char *) { return *this; }

void TextView::Begin() {}

void TextView::End() {}

void TextView::WriteLine(const char *) {}

void TextView::Write(const char *) {}

void TextView::Log(const char *) {}

void TextView::AppendRaw(const char *text) { Append(text); }

void TextView::ClearContent()
{
    Begin();
    End();
}
