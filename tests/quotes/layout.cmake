# The quote layout window offscreen on both engines, with a small layout report of its own
# under data/ and the shipped layouts for the gallery.
qv_add_test(tst_quotelayoutwindow GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotelayoutwindow.cpp
            LIBS qv_quotes qv_server qv_app)
target_compile_definitions(tst_quotelayoutwindow PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
