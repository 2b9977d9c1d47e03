/* A plug-in for the desktop tests that draws a window of its own inside its page, as a real
 * plug-in does: Active opens the plug-in's own connection to the display, makes a child window
 * of the panel it is given, small, and returns it; the client then keeps that window sized to the
 * panel.
 * The window's background is a picture drawn once into a pixmap, so the X server repaints it
 * without the plug-in pumping events of its own. The window is named "VexaPaintingPlugin" so
 * that a test can find it. */
#include "core/plugins/unitPluginAPI.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* The picture is as large as a page can get; a smaller window shows its top-left part. */
enum { PictureWidth = 2048, PictureHeight = 1536, TitleHeight = 36, LineHeight = 30 };

static Display* display = NULL;
static Window window = 0;

/* A pixel of the display's 24-bit true-colour visual. */
static unsigned long Colour(unsigned red, unsigned green, unsigned blue) {
    return (red << 16) | (green << 8) | blue;
}

static void DrawText(Display* x, Drawable target, XftFont* font, int left, int baseline,
                     const char* text, unsigned red, unsigned green, unsigned blue) {
    const int screen = DefaultScreen(x);
    Visual* visual = DefaultVisual(x, screen);
    Colormap colormap = DefaultColormap(x, screen);
    XftDraw* draw = XftDrawCreate(x, target, visual, colormap);
    XRenderColor render = {(unsigned short)(red * 257), (unsigned short)(green * 257),
                           (unsigned short)(blue * 257), 0xffff};
    XftColor colour;
    XftColorAllocValue(x, visual, colormap, &render, &colour);
    XftDrawStringUtf8(draw, &colour, font, left, baseline, (const FcChar8*)text, (int)strlen(text));
    XftColorFree(x, visual, colormap, &colour);
    XftDrawDestroy(draw);
}

/* The plug-in's page: a title strip and a few notices. */
static Pixmap DrawPicture(Display* x) {
    const int screen = DefaultScreen(x);
    Pixmap picture = XCreatePixmap(x, RootWindow(x, screen), PictureWidth, PictureHeight,
                                   (unsigned)DefaultDepth(x, screen));
    GC gc = XCreateGC(x, picture, 0, NULL);
    XSetForeground(x, gc, Colour(0xf4, 0xf8, 0xfd));
    XFillRectangle(x, picture, gc, 0, 0, PictureWidth, PictureHeight);
    XSetForeground(x, gc, Colour(0x2a, 0x6e, 0xbb));
    XFillRectangle(x, picture, gc, 0, 0, PictureWidth, TitleHeight);
    XftFont* title = XftFontOpenName(x, screen, "WenQuanYi Micro Hei:pixelsize=16:weight=bold");
    XftFont* body = XftFontOpenName(x, screen, "WenQuanYi Micro Hei:pixelsize=14");
    if (title != NULL && body != NULL) {
        DrawText(x, picture, title, 14, 24, "消息中心（插件）", 0xff, 0xff, 0xff);
        static const char* const notices[] = {
            "【申报提醒】2026年第四季度企业所得税预缴申报期至1月15日止。",
            "【政策】小型微利企业年应纳税所得额不超过300万元的部分减按25%计入应纳税所得额。",
            "【系统】年度汇算清缴申报表模板已更新，请在申报前检查更新。",
            "【通知】请核对纳税人识别号与登记信息一致后再提交申报。",
        };
        for (int i = 0; i < (int)(sizeof notices / sizeof notices[0]); ++i)
            DrawText(x, picture, body, 18, TitleHeight + 28 + i * LineHeight, notices[i], 0x30,
                     0x3a, 0x48);
    }
    if (title != NULL)
        XftFontClose(x, title);
    if (body != NULL)
        XftFontClose(x, body);
    XFreeGC(x, gc);
    return picture;
}

EXPORT int32_t Init(TPluginWindow AppWindow, TPluginWindow MainWindow, TPluginCallback Callback) {
    (void)AppWindow;
    (void)MainWindow;
    (void)Callback;
    return 1;
}

EXPORT TPluginWindow Active(TPluginWindow ParentWindow) {
    if (ParentWindow <= 0)
        return 0;
    if (display == NULL)
        display = XOpenDisplay(NULL);
    if (display == NULL)
        return 0;
    if (window == 0) {
        /* Small: sizing it to the page is the client's work. */
        window = XCreateSimpleWindow(display, (Window)ParentWindow, 0, 0, 16, 16, 0, 0, 0);
        Pixmap picture = DrawPicture(display);
        XSetWindowBackgroundPixmap(display, window, picture);
        XFreePixmap(display, picture);
        XStoreName(display, window, "VexaPaintingPlugin");
    }
    XMapRaised(display, window);
    XFlush(display);
    return (TPluginWindow)window;
}

EXPORT int32_t Inactive(void) {
    if (display != NULL && window != 0) {
        XUnmapWindow(display, window);
        XFlush(display);
    }
    return 1;
}

EXPORT int32_t Fini(TPluginWindow Window) {
    (void)Window;
    if (display != NULL) {
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    window = 0;
    display = NULL;
    return 1;
}
