#include "platform/display/sharedpictures.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#if QT_CONFIG(xcb)
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#endif

namespace platform {

#if QT_CONFIG(xcb)

namespace {

// What a window's pixels must be for a 32-bit RGB picture to go in unconverted.
bool takesRgb32(const xcb_setup_t* setup, std::uint8_t depth, xcb_visualid_t visual) {
    const std::uint8_t order = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                   ? XCB_IMAGE_ORDER_LSB_FIRST
                                   : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        fourBytes |= f.data->depth == depth && f.data->bits_per_pixel == 32;
    if (!fourBytes)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                           v.data->blue_mask == 0xff;
    return false;
}

template <typename Reply> std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    return {reply, &std::free};
}

// The render extension's picture format of a visual; 0 where the server has none.
xcb_render_pictformat_t visualFormat(const xcb_render_query_pict_formats_reply_t* formats,
                                     xcb_visualid_t visual) {
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem;
         xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem;
             xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
                 xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual)
                    return v.data->format;
    return 0;
}

// 16.16 fixed point, as the render extension's transforms take it.
xcb_render_fixed_t fixed(double value) {
    return xcb_render_fixed_t(value * 65536.0 + 0.5);
}

// Whether the server's bilinear sampling draws this scale well: not where a picture
// shrinks to half or less, as it would skip most of its pixels, and averaging them (its
// convolution filter) costs the server more than the toolkit's paint.
bool scalesWell(QSize size, QSize scaledTo) {
    return size.width() < 2 * scaledTo.width() && size.height() < 2 * scaledTo.height();
}

} // namespace

struct SharedPictures::Display {
    explicit Display(xcb_connection_t* c)
        : connection(c) {}
    ~Display() { xcb_disconnect(connection); }

    struct Target {
        xcb_gcontext_t gc = 0; // 0: the window cannot take these pictures
        std::uint8_t depth = 0;
        xcb_render_pictformat_t format = 0; // 0: the server cannot scale into it
        xcb_render_picture_t picture = 0;   // the window as the render extension's target
    };
    // The drawing context for a window, learnt at its first picture; nullptr when the
    // window is gone or cannot take them.
    const Target* target(xcb_window_t window);

    // A picture to be scaled goes first into a pixmap of its size, which the server then
    // scales into the window: its pixels are read once, and scaled where they are drawn
    // (docs/design.md, "Full screen and scaling").
    struct Stage {
        xcb_pixmap_t pixmap = 0;
        xcb_render_picture_t picture = 0;
        QSize size;
        QSize scaledTo;
        xcb_render_pictformat_t format = 0;
    };
    // The stage for a picture of this size going to this window; nullptr where the server
    // cannot scale.
    const Stage* stage(const Target& target, xcb_window_t window, QSize size, QSize scaledTo);
    void dropStage();

    // Of its own: the server's answers to it wake no thread of the toolkit's.
    xcb_connection_t* const connection;
    std::mutex mutex; // over what follows
    std::map<const uchar*, xcb_shm_seg_t> segments;
    std::map<xcb_window_t, Target> windows;
    // The render extension's formats; null where the server has no render extension.
    std::unique_ptr<xcb_render_query_pict_formats_reply_t, decltype(&std::free)> formats{
        nullptr, &std::free};
    Stage scaling;
};

const SharedPictures::Display::Stage* SharedPictures::Display::stage(const Target& target,
                                                                     xcb_window_t window,
                                                                     QSize size, QSize scaledTo) {
    if (!target.format || !scalesWell(size, scaledTo))
        return nullptr;
    if (scaling.size != size || scaling.format != target.format) {
        dropStage();
        scaling.pixmap = xcb_generate_id(connection);
        xcb_create_pixmap(connection, target.depth, scaling.pixmap, window,
                          std::uint16_t(size.width()), std::uint16_t(size.height()));
        scaling.picture = xcb_generate_id(connection);
        // Edge pixels repeat outward, so the scaled picture has no dark rim.
        const std::uint32_t pad = XCB_RENDER_REPEAT_PAD;
        xcb_render_create_picture(connection, scaling.picture, scaling.pixmap, target.format,
                                  XCB_RENDER_CP_REPEAT, &pad);
        static const char bilinear[] = "bilinear";
        xcb_render_set_picture_filter(connection, scaling.picture, sizeof bilinear - 1, bilinear, 0,
                                      nullptr);
        scaling.size = size;
        scaling.format = target.format;
    }
    if (scaling.scaledTo != scaledTo) {
        // Maps the window's pixels back to the picture's.
        const xcb_render_transform_t transform = {fixed(double(size.width()) / scaledTo.width()),
                                                  0,
                                                  0,
                                                  0,
                                                  fixed(double(size.height()) / scaledTo.height()),
                                                  0,
                                                  0,
                                                  0,
                                                  fixed(1)};
        xcb_render_set_picture_transform(connection, scaling.picture, transform);
        scaling.scaledTo = scaledTo;
    }
    return &scaling;
}

void SharedPictures::Display::dropStage() {
    if (scaling.picture)
        xcb_render_free_picture(connection, scaling.picture);
    if (scaling.pixmap)
        xcb_free_pixmap(connection, scaling.pixmap);
    scaling = {};
}

const SharedPictures::Display::Target* SharedPictures::Display::target(xcb_window_t window) {
    if (const auto known = windows.find(window); known != windows.end())
        return known->second.gc ? &known->second : nullptr;
    const auto geometry =
        owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const auto attributes = owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!geometry || !attributes)
        return nullptr; // gone, or not yet made: asked again next time
    Target& target = windows[window];
    target.depth = geometry->depth;
    if (takesRgb32(xcb_get_setup(connection), geometry->depth, attributes->visual)) {
        target.gc = xcb_generate_id(connection);
        const std::uint32_t noExposures = 0; // a put sends no event that nobody would read
        xcb_create_gc(connection, target.gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        target.format = formats ? visualFormat(formats.get(), attributes->visual) : 0;
        if (target.format) {
            target.picture = xcb_generate_id(connection);
            xcb_render_create_picture(connection, target.picture, window, target.format, 0,
                                      nullptr);
        }
    }
    return target.gc ? &target : nullptr;
}

namespace {

struct Segment {
    std::shared_ptr<SharedPictures::Display> display;
    void* address;
};

void release(void* info) {
    const std::unique_ptr<Segment> segment(static_cast<Segment*>(info));
    SharedPictures::Display& display = *segment->display;
    {
        std::lock_guard lock(display.mutex);
        const auto known = display.segments.find(static_cast<const uchar*>(segment->address));
        xcb_shm_detach(display.connection, known->second);
        xcb_flush(display.connection);
        display.segments.erase(known);
    }
    shmdt(segment->address);
}

// Whether two connections reach the same display: a name made up here, made an atom
// through one, is known through the other.
bool sameDisplay(xcb_connection_t* one, xcb_connection_t* other) {
    const QByteArray name =
        "_AMBRIO_DISPLAY_" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const auto atom = [&name](xcb_connection_t* connection, bool onlyIfExists) {
        const auto reply = owned(xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, onlyIfExists, std::uint16_t(name.size()), name.constData()),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t made = atom(one, false);
    return made != XCB_ATOM_NONE && atom(other, true) == made;
}

} // namespace

std::unique_ptr<SharedPictures> SharedPictures::open() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    // The display named by the environment, which is the toolkit's unless its command line
    // named another.
    auto display = std::make_shared<Display>(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = display->connection;
    if (xcb_connection_has_error(connection) || !sameDisplay(connection, x11->connection()) ||
        !owned(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)))
        return nullptr;
    if (owned(xcb_render_query_version_reply(connection,
                                             xcb_render_query_version(connection, 0, 10), nullptr)))
        display->formats.reset(xcb_render_query_pict_formats_reply(
            connection, xcb_render_query_pict_formats(connection), nullptr));
    return std::unique_ptr<SharedPictures>(new SharedPictures(std::move(display)));
}

QImage SharedPictures::make(QSize size) const {
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const int id =
        shmget(IPC_PRIVATE, size_t(bytesPerLine) * size_t(size.height()), IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* address = shmat(id, nullptr, 0);
    bool attached = false;
    if (address != reinterpret_cast<void*>(-1)) {
        Display& display = *m_display;
        std::lock_guard lock(display.mutex);
        const xcb_shm_seg_t segment = xcb_generate_id(display.connection);
        // A display on another machine refuses the segment.
        attached = !owned(xcb_request_check(
            display.connection,
            xcb_shm_attach_checked(display.connection, segment, std::uint32_t(id), 0)));
        if (attached)
            display.segments.emplace(static_cast<const uchar*>(address), segment);
    }
    shmctl(id, IPC_RMID, nullptr); // goes once both sides let go of it
    if (!attached) {
        if (address != reinterpret_cast<void*>(-1))
            shmdt(address);
        return {};
    }
    return QImage(static_cast<uchar*>(address), size.width(), size.height(), bytesPerLine,
                  QImage::Format_RGB32, &release, new Segment{m_display, address});
}

bool SharedPictures::show(const QImage& picture, WId window, const QRect& target) const {
    Display& display = *m_display;
    std::lock_guard lock(display.mutex);
    if (picture.isNull() || target.isEmpty())
        return false;
    const auto segment = display.segments.find(picture.constBits());
    if (segment == display.segments.end())
        return false;
    const Display::Target* into = display.target(xcb_window_t(window));
    if (!into)
        return false;
    const bool scaled = target.size() != picture.size();
    const Display::Stage* stage =
        scaled ? display.stage(*into, xcb_window_t(window), picture.size(), target.size())
               : nullptr;
    if (scaled && !stage)
        return false;
    const QPoint at = scaled ? QPoint() : target.topLeft();
    const xcb_void_cookie_t put = xcb_shm_put_image_checked(
        display.connection, scaled ? stage->pixmap : xcb_window_t(window), into->gc,
        std::uint16_t(picture.bytesPerLine() / 4), std::uint16_t(picture.height()), 0, 0,
        std::uint16_t(picture.width()), std::uint16_t(picture.height()), std::int16_t(at.x()),
        std::int16_t(at.y()), into->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment->second, 0);
    if (scaled)
        xcb_render_composite(display.connection, XCB_RENDER_PICT_OP_SRC, stage->picture,
                             XCB_RENDER_PICTURE_NONE, into->picture, 0, 0, 0, 0,
                             std::int16_t(target.x()), std::int16_t(target.y()),
                             std::uint16_t(target.width()), std::uint16_t(target.height()));
    // The answer comes once the server has read the pixels.
    return !owned(xcb_request_check(display.connection, put));
}

#else

struct SharedPictures::Display {};

std::unique_ptr<SharedPictures> SharedPictures::open() {
    return nullptr;
}

QImage SharedPictures::make(QSize) const {
    return {};
}

bool SharedPictures::show(const QImage&, WId, const QRect&) const {
    return false;
}

#endif

SharedPictures::SharedPictures(std::shared_ptr<Display> display)
    : m_display(std::move(display)) {}

SharedPictures::~SharedPictures() = default;

} // namespace platform
