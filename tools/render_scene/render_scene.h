// render_scene: renders one frame of a transition or a scene with the software renderer and writes
// it to a picture file; prints the frame's result and time. It is the software renderer's host:
// a frame goes either through the views' render target, as a window's redraw does (`--out`), or
// straight into a picture file as the frame is rendered (`--render-to`).
//
//   render_scene (--transition FILE [--direction N] | --scene FILE [--script FILE])
//                [--frame N] [--frames N] [--type 0|1|2] [--size WxH]
//                [--background FILE] [--placement letterbox|crop|stretch|tile]
//                [--paths] [--light X,Y,Z]... [--picture SLOT=FILE]...
//                [--region LEFT,TOP,RIGHT,BOTTOM]
//                (--out FILE.tga [--views 1|3] [--one-third] [--video ntsc|pal]
//                 [--video-level PERCENT] [--palette COLOURS]
//                 | --render-to FILE [--format tga|bmp|tiff|pcx|gif|jpeg] [--bits 32|24|8]
//                   [--over FILE.tga])
//
// Slots are the host pictures of a transition's script: 0 the slide that goes, 1 the slide that
// comes, 2 and on its images. A transition starts from the images and background that it names
// itself, as the add-in's dialog offers them; a `--picture` takes over its slot, and
// `--background` the background. The background picture is stretched over the frame, as the
// add-in places it, unless `--placement` says otherwise.
//
// `--region` renders only that part of the frame (pixels from its top left corner, right and bottom
// exclusive): the views redraw it over a frame cleared to black, and a file rendered into holds it
// alone, at its size. `--views 3` draws the three editing views (at 640 x 480), where a region
// stands for the same share of each view;
// `--one-third` zooms the views out to a third, and the change redraws them.
// `--paths` shows the motion path of every object that the script moves, in wireframe, and each
// `--light` adds a white bulb at a world point, which wireframe shows as its icon.
//
// `--render-to` writes the file in the format and depth asked for, by default the deepest that the
// format holds: 32 bits for TGA and TIFF, 24 for BMP and JPEG, 8 for PCX and GIF. 8 bits are
// indices into a palette made for the frame; a depth that the format cannot hold is refused before
// any file is made. The frame is drawn over the plain background colour, the background picture,
// or the rows of the TGA file that `--over` names.
#pragma once

#include <span>
#include <string>

namespace loomcast {

struct RenderSceneRun {
  /// 0 written; 1 the input or the output failed; 2 a command line that is not understood; 3 the
  /// frame was not rendered.
  int exitCode = 0;
  std::string output;  ///< For the standard output.
  std::string errors;  ///< For the standard error: why it stopped, in words.
};

/// Runs the program with its command line, without the program's own name.
RenderSceneRun RunRenderScene(std::span<const std::string> arguments);

}  // namespace loomcast
