#!/usr/bin/python3
"""The second, independent client of the wire check: calls a table of operations of the
SOAP peer with python3-zeep, built from each operation's WSDL, and prints for each one
"<operation> TAB <the request the peer received before> TAB <the request zeep sent>".
The tests make the same calls with our client first, so the two must be equal."""

import sys
import urllib.request

import zeep
from zeep import xsd

PDF = b"%PDF"
CALLS = [
    ("/mtom", "GetFileNameFromGuidW", {"P_KEY_FILE": {"EMPRESA": 3, "GUID": "9f2c"}}),
    ("/mtom", "GetFileNameFromDataBaseW", {"P_KEY_FILE": {"CODIGO_PROGRAMA": "", "REGISTRO": 12}}),
    ("/mtom", "DeleteFileOnDataBaseW", {"P_KEY_FILE": xsd.Nil}),
    ("/mtom", "DropFileFromStorageGUID", {"P_KEY_FILE": {"EMPRESA": 1, "GUID": xsd.Nil}}),
    ("/httprio", "LoadInIntegrationServer", {"P_ObjectFileSOAP": xsd.Nil}),
    ("/httprio", "LoadInSGDServerWithSerial", {"P_ObjectFileSOAP": PDF}),
    ("/mtom", "SetImpersonationAppSettings", {"USER": "operador", "PASSWORD": "no-secreto", "DOMAIN": "VARSEL"}),
    ("/mtom", "LoadFileInServer", {"InfoFile": {"IDENTIFICACION_EMPLEADO": 80123456789, "NOMBRE_ARCHIVO": "acta.pdf"},
                                   "ObjectFile": PDF, "OptionsFile": "SaveToDataService"}),
    ("/mtom", "LoadFileOnNativeStorage", {"InfoFile": {"EMPRESA": 2, "FILE": "acta.pdf"}, "ObjectFile": PDF}),
    ("/httprio", "DeleteFileByKey", {}),
]


def last(base, operation):
    with urllib.request.urlopen(f"{base}/last/{operation}") as response:
        return response.read().decode()


def main():
    base = sys.argv[1]
    for path, operation, arguments in CALLS:
        ours = last(base, operation)
        client = zeep.Client(f"{base}{path}/wsdl/{operation}")
        getattr(client.service, operation)(**arguments)
        print(f"{operation}\t{ours}\t{last(base, operation)}", flush=True)


if __name__ == "__main__":
    main()
