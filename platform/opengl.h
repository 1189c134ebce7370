// OpenGL 1.1 and GLU, without the `windows.h` that their headers would otherwise bring in.
#pragma once

#include <cstddef>

#if defined(_WIN32) && !defined(WINGDIAPI)
#define WINGDIAPI __declspec(dllimport)
#define APIENTRY __stdcall
#define CALLBACK __stdcall
#endif

#include <GL/gl.h>
#include <GL/glu.h>
