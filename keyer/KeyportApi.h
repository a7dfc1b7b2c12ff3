#pragma once
// The port holder (libtelvane-keyport.so) exports only what is marked with this.

#define TELVANE_KEYPORT_API __attribute__((visibility("default")))
