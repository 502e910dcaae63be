#ifndef LINKPLANTER_H
#define LINKPLANTER_H

#include <QByteArray>

// Makes a link appear at `name` right after the program's first lstat() of
// that name has answered, as another user racing the program would: the link
// made ahead at `staged` is moved there. The test binary's own lstat() stands
// in for the C library's and passes its answer on unchanged.
class LinkPlanter
{
public:
    LinkPlanter(const QByteArray &name, const QByteArray &staged);
    ~LinkPlanter();
    LinkPlanter(const LinkPlanter &) = delete;
    LinkPlanter &operator=(const LinkPlanter &) = delete;

    // Whether the link was moved into place.
    bool planted() const;
};

#endif
