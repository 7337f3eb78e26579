# The subsystem folders of src/, from the bottom up. A folder may include the headers of, and
# link, only the folders before it in this list; scripts/check-layers.py enforces the include
# side and the link side (run by scripts/test.sh, and so by CI). The stand-ins of outside
# libraries (src/outside/*) sit above them all: each builds alone and includes only the
# interface headers it implements.
set(KV_SRC_FOLDERS
  core         # property bag, parameter strings, call buffers, GBK text
  platform     # stand-ins for the operating-system services
  runtime      # process-wide services (libkvruntime.so)
  foundation   # ciphers, bindings of outside libraries, threads, zip
  desktop      # window services: message boxes, the skin, the desktop opener (libkvdesktop.so)
  uikit        # form bases, dialogs, buttons, list menu and menu bar
  startup      # start-up services, configuration files, outside-library bindings, the device
  company      # companies, accounts and the new-company guide
  login        # login, operators and privileges
  mainwindow   # the main window, its banners, view models and start-up process points
  container    # the application container and the embedded browser
  views        # e-tax views, message history, log viewer
  settings     # settings windows, backup, security, network and parameters
  external     # external systems and the application centre
  cloud        # cloud backup
  datamgr      # the data manager
  portal       # the portal's start-up chain
  modulepages  # module pages and help
)

# The folders whose code never touches a window: none of their sources includes a header of Qt
# Gui, Qt Widgets or another GUI module, and none of their targets links one, so that a
# windowless run of a program maps no GUI library. scripts/check-layers.py enforces both.
set(KV_WINDOWLESS_FOLDERS core platform runtime foundation)

# The window-free libraries of the folders above those: each holds the part of its folder that
# touches no window (readers of outside input, the data manager tool's windowless engine), which
# the folder's window library links. scripts/check-layers.py holds them to the same rules as the
# window-free folders: their sources include no GUI header, directly or through the project's
# headers, and they link only window-free libraries.
set(KV_WINDOWLESS_LIBRARIES
  startup_base settings_base login_base mainwindow_base container_base views_base cloud_base
  datamgr_engine)

# The Qt modules that bring windows, or the GUI libraries under them: no window-free folder or
# library includes their headers or links them (scripts/check-layers.py), and no fuzz program's
# link closure holds them (fuzz/CMakeLists.txt).
set(KV_GUI_QT_MODULES
  Gui Widgets OpenGL OpenGLWidgets Svg SvgWidgets PrintSupport Quick QuickWidgets WebEngineCore
  WebEngineWidgets)
