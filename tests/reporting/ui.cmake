# The report viewer, the report component and the print-preview window (offscreen).
qv_add_test(tst_viewer GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_viewer.cpp LIBS qv_reportui)
