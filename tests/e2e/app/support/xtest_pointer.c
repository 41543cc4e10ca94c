/* The user's mouse for the app's end-to-end tests: moves and presses the X pointer with real input
 * (XTest), so the window sees what a hand does, and reads back what the screen shows.
 * Usage: xtest_pointer STEP...; each step is one of
 *   move X Y          the pointer to the screen point (X, Y)
 *   down | up         press or release the left button
 *   wheel N           turn the wheel N notches: towards the user (down) when N > 0, away when N < 0
 *   wait MS           let the window handle what came before
 *   grab X Y W H FILE write the screen's rectangle to FILE as a binary PPM (P6)
 * Exits 0 when every step was done, 1 on a failure, 64 on a bad step. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}

/* The 8-bit value of `pixel`'s channel `mask`, for any TrueColor layout. */
static unsigned char channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  while (!(mask & 1)) mask >>= 1, pixel >>= 1;
  return (unsigned char)((pixel & mask) * 255 / mask);
}

static int grab(Display* display, int x, int y, int width, int height, const char* path) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (!image) return 1;
  FILE* file = fopen(path, "wb");
  if (!file) {
    XDestroyImage(image);
    return 1;
  }
  fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (int row = 0; row < height; row++) {
    for (int column = 0; column < width; column++) {
      const unsigned long pixel = XGetPixel(image, column, row);
      const unsigned char rgb[3] = {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)};
      fwrite(rgb, 1, 3, file);
    }
  }
  XDestroyImage(image);
  return fclose(file) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "xtest_pointer: no display\n");
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc && status == 0; i++) {
    const char* step = argv[i];
    if (strcmp(step, "move") == 0 && i + 2 < argc) {
      XTestFakeMotionEvent(display, -1, atoi(argv[i + 1]), atoi(argv[i + 2]), CurrentTime);
      i += 2;
    } else if (strcmp(step, "down") == 0 || strcmp(step, "up") == 0) {
      XTestFakeButtonEvent(display, 1, step[0] == 'd', CurrentTime);
    } else if (strcmp(step, "wheel") == 0 && i + 1 < argc) {
      const int notches = atoi(argv[++i]);
      const unsigned button = notches > 0 ? 5 : 4;  // X's wheel buttons: 4 away, 5 towards
      for (int n = 0; n < abs(notches); n++) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        sleep_ms(30);
      }
    } else if (strcmp(step, "wait") == 0 && i + 1 < argc) {
      XSync(display, False);
      sleep_ms(atol(argv[++i]));
    } else if (strcmp(step, "grab") == 0 && i + 5 < argc) {
      XSync(display, False);
      status = grab(display, atoi(argv[i + 1]), atoi(argv[i + 2]), atoi(argv[i + 3]), atoi(argv[i + 4]), argv[i + 5]);
      i += 5;
    } else {
      fprintf(stderr, "xtest_pointer: bad step \"%s\"\n", step);
      status = 64;
    }
    XFlush(display);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
