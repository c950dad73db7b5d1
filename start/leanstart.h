#pragma once

// Called first thing in main, before the QApplication is built: leaves out
// toolkit parts that Velloran never uses, without overriding anything the
// user has chosen in the environment.
void prepareLeanStart();
