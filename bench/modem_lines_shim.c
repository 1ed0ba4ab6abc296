/* Lets a serial terminal keep a pseudo-terminal open as its port, for the side-by-side benchmark
 * (LD_PRELOAD; cutecom and gtkterm only). A pty has no modem lines: TIOCMGET and its kin fail
 * with ENOTTY, upon which cutecom closes the port again. Here they succeed, reading no line set.
 * gtkterm asks libgudev for the port's device, which a pty (not in sysfs) has none of, and gives
 * up: for a /dev/pts path it is answered with the device of /dev/null. Nothing else is touched.
 *   cc -shared -fPIC -O2 -o modem_lines_shim.so modem_lines_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    const int result = real(fd, request, argument);
    if (result == -1 && errno == ENOTTY) {
        switch (request) {
        case TIOCMGET:
            if (argument)
                *(int *)argument = 0;
            return 0;
        case TIOCMSET:
        case TIOCMBIS:
        case TIOCMBIC:
            return 0;
        }
    }
    return result;
}

void *g_udev_client_query_by_device_file(void *client, const char *path)
{
    static void *(*real)(void *, const char *);
    if (!real)
        real = (void *(*)(void *, const char *))dlsym(RTLD_NEXT, "g_udev_client_query_by_device_file");
    if (!real)
        return NULL;
    if (path && strncmp(path, "/dev/pts/", 9) == 0)
        path = "/dev/null";
    return real(client, path);
}
