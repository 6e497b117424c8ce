# `cpack -G DEB` in the build folder makes a Debian package of what `cmake --install` installs: the program in
# /usr/bin, the manual and the sample book in /usr/share/memorybook, the desktop entry, the AppStream metainfo and
# the icons, the manual page, and the copyright and changelog in /usr/share/doc/memorybook. Configure the build it is
# made from with -DMEMORYBOOK_TEST_PROGRAMS=OFF -DMEMORYBOOK_BENCH=OFF: the package needs none of them.
set(CPACK_PACKAGE_NAME memorybook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "memorybook")
set(CPACK_PACKAGE_CONTACT "memorybook developers <memorybook@example.com>")
# Debian's rules: a synopsis without the leading article or the package's name, under 80 characters; the extended
# description in lines of at most 79, which cpack indents by one space.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for a school class's graduation memory book")
set(CPACK_PACKAGE_DESCRIPTION "\
Keeps the class's teachers, the classmates and pictures of corners of the
campus, each with a photo, a written message and voice and video messages,
in one encrypted database, and prints them as a memory book or exports it
as a PDF file. Rosters are imported from spreadsheets, contacts exported as
vCard or CSV, and the book is backed up and restored in one encrypted file.
The user manual and a sample book come with it.

The interface is in Simplified Chinese (同学录).")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MEMORYBOOK_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The folders cpack makes for the installed files, whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The libraries the program links come from dpkg-shlibdeps; what it loads at run time is named here: the media
# backend's GStreamer plugins, the CJK fonts the windows and the printed book use, the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-wqy-zenhei | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "xchm, qt6-translations-l10n, fonts-arphic-ukai, fonts-arphic-uming, gstreamer1.0-plugins-bad, gstreamer1.0-plugins-ugly, gstreamer1.0-libav")
set(CPACK_GENERATOR DEB)
include(CPack)
