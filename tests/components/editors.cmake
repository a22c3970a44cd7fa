# Data-entry components: typed edit, panel and pop-ups, lookup combo, and the gallery.
qv_add_test(tst_vekedit GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vekedit.cpp LIBS qv_components)
qv_add_test(tst_vekpanel GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_vekpanel.cpp LIBS qv_components)
qv_add_test(tst_lookupcombo GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_lookupcombo.cpp LIBS qv_components)
# Renders every data-entry component to PNG files in $QV_GALLERY_DIR (nothing when unset).
qv_add_test(tst_editors_gallery GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_editors_gallery.cpp LIBS qv_components)
