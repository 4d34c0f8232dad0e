# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local     KXPL and kxdata in bin/, the
#                                                  man pages in share/man/man1,
#                                                  the README in share/doc/kxpl
#                                                  and docs/ beside it, as the
#                                                  README's links name them
#   cd build && cpack -G DEB                       kxpl_VERSION_ARCH.deb
include(GNUInstallDirs)

install(TARGETS KXPL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kxdata)
  install(TARGETS kxdata RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/man/KXPL.1 ${PROJECT_SOURCE_DIR}/man/kxdata.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(KX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kxpl)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KX_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${KX_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md")

set(CPACK_PACKAGE_NAME "kxpl")
set(CPACK_PACKAGE_VENDOR "KXPL")
set(CPACK_PACKAGE_CONTACT "KXPL maintainers <kxpl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "patient-ledger program of a practice-management suite")
set(CPACK_PACKAGE_DESCRIPTION
    "KXPL shows, prints and annotates patient account ledgers from the shared data files\n\
of a medical practice, for several workstations at once. kxdata builds, checks and\n\
shows the practice's data files and frees a patient-file lock left behind.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
# The library packages come from the binaries themselves (dpkg-shlibdeps):
# libc, libstdc++, libtinfo, and for the PDF printer libcairo2 (at least the
# 1.16 its metadata calls need), libfreetype6 and libfontconfig1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The PDF printer's default font (KX_PRINTER=pdf:...), found by fontconfig at run
# time; KX_PDF_FONT may name another, but the default must work once installed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
set(CPACK_GENERATOR "DEB")
include(CPack)
