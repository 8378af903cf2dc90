# What `cmake --install` puts in place: the tree that the Debian packages
# cadastro (programs, manual pages, completion, docs), cadastro-gui (the
# dialog executable, desktop entries, icon) and cadastro-gis (vexo2gpkg,
# gpkg2vexo and their manual pages) ship.

install(TARGETS ${CADASTRO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CADASTRO_GIS_PROGRAMS)
  install(TARGETS ${CADASTRO_GIS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The dialogs: one Qt executable that `<program> --gui` starts, looked up
# beside the program or in ../libexec/cadastro.
if(TARGET cadastro-dialogo)
  install(TARGETS cadastro-dialogo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/cadastro)
endif()
if(TARGET cadastro-dialogo OR CADASTRO_HAVE_GUI)
  foreach(dialog ${CADASTRO_DIALOGS})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/cadastro-${dialog}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endforeach()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/cadastro.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

if(CADASTRO_MANPAGES)
  install(FILES ${CADASTRO_MANPAGE_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# bash-completion loads completions/<command>: one file, linked under every name.
set(_completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/cadastro.bash DESTINATION ${_completions} RENAME puntos)
foreach(prog textos tramos superficies atributos QUIRAN PonRotulos)
  install(CODE "
    set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_completions}\")
    file(CREATE_LINK puntos \"\${_dir}/${prog}\" SYMBOLIC)
    message(STATUS \"Installing: \${_dir}/${prog} -> puntos\")")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/docs/guia.md ${PROJECT_SOURCE_DIR}/docs/lotes.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB _pictures ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/lotes.sh DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
