# Independent reader: lists every element of a compound file with its class id and content.
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print("root", ole.root.clsid)
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = "/".join(entry)
    kind = ole.get_type(entry)
    if kind == olefile.STGTY_STREAM:
        print("stream", path, ole.openstream(entry).read().hex())
    else:
        print("storage", path, ole.getclsid(entry))
if len(sys.argv) > 3:
    # overwrite a stream in place with new bytes of the same length
    ole.close()
    ole = olefile.OleFileIO(sys.argv[1], write_mode=True)
    ole.write_stream(sys.argv[2], bytes.fromhex(sys.argv[3]))
ole.close()
