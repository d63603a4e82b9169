#!/usr/bin/python3
"""The document services, as a real SOAP 1.1 server on 127.0.0.1 for the tests.

Every request is checked against the schema of its operation with lxml (names, order,
namespaces, types, nil rules) and against its SOAPAction; what the server answers
depends on what it received, so a request that validated but said something else
still fails the test that reads the answer. /hostile/<kind> answers each with one
kind of unsafe or broken response. With --tls CERTIFICATE KEY it speaks HTTPS. Prints
"PORT <n>" once it listens.
"""

import base64
import hashlib
import os
import sys
import tempfile
import select
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

from lxml import etree

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
DC_HTTPRIO = "http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager"
DC_MTOM = "http://schemas.datacontract.org/2004/07/MTOMServiceManager"
SVC_HTTPRIO = "Orvalia.HTTPRIO.Documentation"
SVC_MTOM = "Orvalia.MTOM.Documentation"
PREFIX = {DC_HTTPRIO: "dcH", DC_MTOM: "dcM", SVC_HTTPRIO: "svH", SVC_MTOM: "svM"}

# Members: (name, schema type, nillable). Integers may not be nil.
TEXT, INT, LONG, BYTES = "xs:string", "xs:int", "xs:long", "xs:base64Binary"
TYPES = {
    "T_SALIDA": [("CODIGO_SALIDA", INT), ("DESCRIPCION_SALIDA", TEXT)],
    "T_INFO_FILE": [("CODIGO_EMPRESA", INT), ("CODIGO_MODULO", TEXT), ("CODIGO_PROGRAMA", TEXT),
                    ("EXTENSION", TEXT), ("FECHA_DIGITALIZACION", TEXT), ("FECHA_PRODUCCION", TEXT),
                    ("IDENTIFICACION_EMPLEADO", LONG), ("IP", TEXT), ("MAQUINA", TEXT),
                    ("NOMBRE_ARCHIVO", TEXT), ("NOMBRE_PRESENTACION", TEXT), ("NUMERO_FOLIOS", INT),
                    ("REGISTRO", INT), ("TIPO_DOCUMENTO", INT), ("USUARIO", TEXT)],
    "T_FILE_DATABASE": [("EMPRESA", INT), ("FILE", TEXT), ("GUID", TEXT), ("LLAVE", TEXT),
                        ("PROGRAMA", TEXT), ("TABLA", TEXT), ("Tipo", INT)],
    "T_KEY_DETAIL_ATACHMENT": [("DETAIL", INT), ("EMPRESA", INT), ("HEADER", INT)],
    "T_KEY_HEADER_ATACHMENT": [("EMPRESA", INT), ("GUID", TEXT)],
    "T_KEY_FILE": [("CODIGO_EMPLEADO", INT), ("CODIGO_EMPRESA", INT), ("CODIGO_PROGRAMA", TEXT),
                   ("IDFLUJO", INT), ("REGISTRO", INT)],
}
OPTIONS = ["SaveAll", "SaveToData", "SaveToDataFile", "SaveToDataService", "SaveToFile",
           "SaveToFileService", "SaveToService"]
ENVELOPES = {
    "ObjectFileMTOM": [("InfoFile", "dc:T_FILE_DATABASE"), ("InfoMessage", "dc:T_SALIDA"),
                       ("ObjectFile", BYTES)],
    "ObjectFileSOAP": [("InfoFile", "dc:T_INFO_FILE"), ("InfoMessage", "dc:T_SALIDA"),
                       ("ObjectFile", BYTES), ("OptionsFile", "dc:T_OPTIONS")],
}

FILE = ("P_ObjectFileSOAP", BYTES)
S, B, I = "salida", "bytes", "integer"
HTTPRIO = [("DeleteFileByKey", [], S), ("GetFileNameByKey", [], S), ("GetFileUploadByKey", [], B),
           ("LoadInSGDServerWithSerial", [FILE], S), ("LoadInIntegrationServer", [FILE], S),
           ("GetInfoSerialToUploadFile", [], S), ("GetInterfaceInstalledOnServer", [], I),
           ("GetURLDocumentViewerOnServer", [], S), ("IsServiceOnline", [], S),
           ("ViewListSerialsBySerie", [], S), ("ViewListSerialsByDependency", [], S),
           ("GetInfoDocumentBySerie", [], S), ("GetInfoExpedienteBySerie", [], S)]


def key(type_name):
    return ("P_KEY_FILE", "key:" + type_name)


MTOM = [("LoadFileOnNativeStorage", "ObjectFileMTOM", None),
        ("LoadFileOnNativeStorageLumora", [FILE], S), ("MigrateFileOnNativeStorage", [FILE], S),
        ("ViewListOfAttachments", [], S), ("GetFileFromNativeStorage", [], B),
        ("DropFileOnNativeStorage", [], S), ("DropAllFilesOnNativeStorage", [], S),
        ("CreateItemsAppSettings", [], S),
        ("SetDBConnectionAppSettings", [("CONN", TEXT), ("PROVIDER", TEXT)], S),
        ("SetImpersonationAppSettings", [("USER", TEXT), ("PASSWORD", TEXT), ("DOMAIN", TEXT)], S),
        ("IsServiceOnline", [], S), ("VerifyConfigurationSettings", [], S),
        ("LoadFileInServer", "ObjectFileSOAP", None),
        ("GetFileUploadFromDataBase", [], B), ("DeleteFileOnDataBase", [], S),
        ("DeleteAllFileOnDataBase", [], S), ("GetFileNameFromDataBase", [], S),
        ("GetFileNameFromGuidW", [key("T_KEY_HEADER_ATACHMENT")], S),
        ("GetFileNameFromDataBaseW", [key("T_KEY_FILE")], S),
        ("GetFileUploadFromDataBaseW", [key("T_KEY_FILE")], B),
        ("DeleteFileOnDataBaseW", [key("T_KEY_FILE")], S),
        ("DropFileFromStorageGUID", [key("T_KEY_HEADER_ATACHMENT")], S),
        ("DropFileOnNativeStorageW", [key("T_KEY_DETAIL_ATACHMENT")], S),
        ("DropAllFilesOnNativeStorageW", [key("T_KEY_DETAIL_ATACHMENT")], S),
        ("GetFileFromNativeStorageW", [key("T_KEY_DETAIL_ATACHMENT")], B),
        ("GetFileFromStorageGUID", [key("T_KEY_HEADER_ATACHMENT")], B),
        ("ViewListOfAttachmentsW", [key("T_KEY_HEADER_ATACHMENT")], S)]

SERVICES = {"/httprio": ("IHTTPRIOServiceManager", SVC_HTTPRIO, DC_HTTPRIO, HTTPRIO),
            "/mtom": ("IMTOMServiceManager", SVC_MTOM, DC_MTOM, MTOM)}


def member_declaration(name, schema_type):
    nillable = ' nillable="true"' if schema_type not in (INT, LONG) else ""
    return f'<xs:element name="{name}" type="{schema_type}" minOccurs="0"{nillable}/>'


def data_contract_schema(dc, key_type, extra=""):
    types = TYPES if dc == DC_MTOM else {"T_SALIDA": TYPES["T_SALIDA"]}
    body = "".join(f'<xs:complexType name="{name}"><xs:sequence>'
                   + "".join(member_declaration(m, t) for m, t in members)
                   + "</xs:sequence></xs:complexType>" for name, members in types.items())
    if dc == DC_MTOM:
        body += ('<xs:simpleType name="T_OPTIONS"><xs:restriction base="xs:string">'
                 + "".join(f'<xs:enumeration value="{o}"/>' for o in OPTIONS)
                 + "</xs:restriction></xs:simpleType>")
    if key_type:
        body += f'<xs:element name="P_KEY_FILE" type="dc:{key_type}" nillable="true"/>'
    return (f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:dc="{dc}" '
            f'targetNamespace="{dc}" elementFormDefault="qualified">{body}{extra}</xs:schema>')


class OperationContract:
    """The schemas of one operation, its request and its response. One per operation:
    P_KEY_FILE is one global element of the data contract whose type changes with the
    operation."""

    def __init__(self, interface, svc, dc, name, parameters, result):
        self.interface, self.svc, self.dc, self.name, self.result = interface, svc, dc, name, result
        key_type = None
        if isinstance(parameters, str):
            members, self.request_element, self.response_element = ENVELOPES[parameters], parameters, parameters
        else:
            members, self.request_element, self.response_element = parameters, name, name + "Response"
            key_type = next((t[4:] for _, t in parameters if t.startswith("key:")), None)
        declarations = "".join('<xs:element ref="dc:P_KEY_FILE" minOccurs="0"/>' if t.startswith("key:")
                               else member_declaration(m, t) for m, t in members)
        svc_body = (f'<xs:element name="{self.request_element}"><xs:complexType><xs:sequence>{declarations}'
                    "</xs:sequence></xs:complexType></xs:element>")
        dc_extra = ""
        if result == S:
            dc_extra = f'<xs:element name="{name}Result" type="dc:T_SALIDA" nillable="true"/>'
            result_declaration = f'<xs:element ref="dc:{name}Result" minOccurs="0"/>'
        elif result == B:
            result_declaration = member_declaration(name + "Result", BYTES)
        elif result == I:
            result_declaration = member_declaration(name + "Result", INT)
        if result is not None:
            svc_body += (f'<xs:element name="{self.response_element}"><xs:complexType><xs:sequence>'
                         f"{result_declaration}</xs:sequence></xs:complexType></xs:element>")
        self.dc_schema = data_contract_schema(dc, key_type, dc_extra)
        self.svc_body = svc_body
        folder = tempfile.mkdtemp(prefix="soap-peer-")
        dc_path = os.path.join(folder, "dc.xsd")
        with open(dc_path, "w") as out:
            out.write(self.dc_schema)
        self.validator = etree.XMLSchema(etree.fromstring(self.svc_schema(f' schemaLocation="file://{dc_path}"')))

    def svc_schema(self, location=""):
        return (f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:dc="{self.dc}" '
                f'targetNamespace="{self.svc}" elementFormDefault="qualified">'
                f'<xs:import namespace="{self.dc}"{location}/>{self.svc_body}</xs:schema>').encode()

    def wsdl(self, address):
        """The operation alone, for a second, independent client."""
        action = f"{self.svc}/{self.interface}/{self.name}"
        return (f'<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" '
                f'xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:tns="{self.svc}" '
                f'targetNamespace="{self.svc}"><wsdl:types>{self.dc_schema}{self.svc_schema().decode()}</wsdl:types>'
                f'<wsdl:message name="In"><wsdl:part name="parameters" element="tns:{self.request_element}"/>'
                f'</wsdl:message><wsdl:message name="Out"><wsdl:part name="parameters" '
                f'element="tns:{self.response_element}"/></wsdl:message>'
                f'<wsdl:portType name="{self.interface}"><wsdl:operation name="{self.name}">'
                f'<wsdl:input message="tns:In"/><wsdl:output message="tns:Out"/></wsdl:operation></wsdl:portType>'
                f'<wsdl:binding name="Binding" type="tns:{self.interface}"><soap:binding style="document" '
                f'transport="http://schemas.xmlsoap.org/soap/http"/><wsdl:operation name="{self.name}">'
                f'<soap:operation soapAction="{action}" style="document"/><wsdl:input><soap:body use="literal"/>'
                f'</wsdl:input><wsdl:output><soap:body use="literal"/></wsdl:output></wsdl:operation>'
                f'</wsdl:binding><wsdl:service name="Service"><wsdl:port name="Port" binding="tns:Binding">'
                f'<soap:address location="{address}"/></wsdl:port></wsdl:service></wsdl:definitions>').encode()


def build_operations():
    operations = {}
    for path, (interface, svc, dc, table) in SERVICES.items():
        for name, parameters, result in table:
            contract = OperationContract(interface, svc, dc, name, parameters, result)
            operations[(path, contract.request_element)] = contract
    return operations


def dump(element):
    """The request as the tests expect it back: qualified names in order, nil marks and
    values (long values by length and digest)."""
    ns, local = element.tag[1:].split("}")
    text = PREFIX.get(ns, ns) + ":" + local
    if element.get(f"{{{XSI}}}nil") in ("true", "1"):
        return text + "=nil"
    children = list(element)
    if children:
        return text + "(" + ",".join(dump(child) for child in children) + ")"
    value = element.text or ""
    if len(value) > 64:
        value = f"<{len(value)} sha1 {hashlib.sha1(value.encode()).hexdigest()[:12]}>"
    return text + "=" + value


def envelope(body):
    return (f'<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="{ENV}" xmlns:i="{XSI}">'
            f"<s:Body>{body}</s:Body></s:Envelope>").encode()


def fault(code, text):
    return envelope(f"<s:Fault><faultcode>s:{code}</faultcode><faultstring>{escape(text)}</faultstring></s:Fault>")


def answer(svc, dc, name, result, request):
    described = name + "|" + ",".join(dump(child) for child in request)
    if result is None:
        # The envelope comes back with what the server made of it.
        file_element = request.find(f"{{{svc}}}ObjectFile")
        data = base64.b64decode(file_element.text or "") if file_element is not None and file_element.text else b""
        response = etree.fromstring(etree.tostring(request))
        for old in response.findall(f"{{{svc}}}InfoMessage"):
            response.remove(old)
        message = etree.Element(f"{{{svc}}}InfoMessage")
        etree.SubElement(message, f"{{{dc}}}CODIGO_SALIDA").text = str(len(data))
        etree.SubElement(message, f"{{{dc}}}DESCRIPCION_SALIDA").text = \
            hashlib.sha256(data).hexdigest() + "|" + described
        response.insert(1 if response.find(f"{{{svc}}}InfoFile") is not None else 0, message)
        return envelope(etree.tostring(response).decode())
    if result == "salida":
        inner = (f'<CODIGO_SALIDA>{len(list(request.iter())) - 1}</CODIGO_SALIDA>'
                 f"<DESCRIPCION_SALIDA>{escape(described)}</DESCRIPCION_SALIDA>")
        result_element = f'<{name}Result xmlns="{dc}">{inner}</{name}Result>'
    elif result == "bytes":
        result_element = f"<{name}Result>{base64.b64encode(described.encode()).decode()}</{name}Result>"
    else:
        result_element = f"<{name}Result>{len(name)}</{name}Result>"
    return envelope(f'<{name}Response xmlns="{svc}">{result_element}</{name}Response>')


LAUGHS = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
          + "".join(f'<!ENTITY lol{i} "{("&lol" + (str(i - 1) if i > 1 else "") + ";") * 10}">'
                    for i in range(1, 10))
          + f']><s:Envelope xmlns:s="{ENV}"><s:Body><x>&lol9;</x></s:Body></s:Envelope>')
HOSTILE = {
    "external-entity": (f'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>'
                        f'<s:Envelope xmlns:s="{ENV}"><s:Body><x>&e;</x></s:Body></s:Envelope>').encode(),
    "billion-laughs": LAUGHS.encode(),
    "dtd": (f'<?xml version="1.0"?><!DOCTYPE Envelope SYSTEM "http://127.0.0.1:9/soap.dtd">'
            f'<s:Envelope xmlns:s="{ENV}"><s:Body><x/></s:Body></s:Envelope>').encode(),
    "malformed": f'<s:Envelope xmlns:s="{ENV}"><s:Body><x></s:Body>'.encode(),
    "fault": fault("Server", "Documento no encontrado"),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    operations = {}
    last_requests = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def send(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path.startswith("/hostile/"):
            return self.hostile(self.path[len("/hostile/"):])
        if self.path not in SERVICES:
            return self.send(404, b"<html>no encontrado</html>")
        parser = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=True)
        body = etree.fromstring(request, parser).find(f"{{{ENV}}}Body")[0]
        ns, local = body.tag[1:].split("}")
        contract = self.operations.get((self.path, local)) if ns == SERVICES[self.path][1] else None
        if contract is None:
            return self.send(500, fault("Client", f"Elemento desconocido {body.tag}"))
        action = self.headers.get("SOAPAction", "")
        if action != f'"{contract.svc}/{contract.interface}/{contract.name}"':
            return self.send(500, fault("Client", f"SOAPAction inesperada {action}"))
        if not contract.validator.validate(etree.ElementTree(etree.fromstring(etree.tostring(body)))):
            return self.send(500, fault("Client", "No valida: " + str(contract.validator.error_log.last_error)))
        with self.lock:
            self.last_requests[contract.name] = dump(body)
        self.send(200, answer(contract.svc, contract.dc, contract.name, contract.result, body))

    def do_GET(self):
        """/<service>/wsdl/<operation>: that operation's WSDL; /last/<operation>: the
        last request element of it that validated."""
        parts = self.path.strip("/").split("/")
        if len(parts) == 3 and parts[1] == "wsdl":
            path = "/" + parts[0]
            for (service_path, _), contract in self.operations.items():
                if service_path == path and contract.name == parts[2]:
                    address = f"http://127.0.0.1:{self.server.server_address[1]}{path}"
                    return self.send(200, contract.wsdl(address))
        if len(parts) == 2 and parts[0] == "last":
            with self.lock:
                last = self.last_requests.get(parts[1])
            if last is not None:
                return self.send(200, last.encode())
        self.send(404, b"")

    def hostile(self, kind):
        if kind in HOSTILE:
            return self.send(500 if kind == "fault" else 200, HOSTILE[kind])
        if kind == "huge-length":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(2 * 1024 ** 3))
            self.end_headers()
            self.wfile.write(b"<")
            return self.hold()
        if kind == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = f'<s:Envelope xmlns:s="{ENV}"><s:Body>'.encode() + b"<a>" * 20000
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return None
        if kind == "silent":
            return self.hold()
        if kind == "not-found":
            return self.send(404, b"<html>no encontrado</html>")
        return self.send(400, b"")

    def hold(self):
        # Says nothing more until the client gives up and closes (or a minute passes).
        self.wfile.flush()
        select.select([self.connection], [], [], 60)


def main():
    Handler.operations = build_operations()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        # HTTPS with this certificate chain and key; a refused handshake ends that
        # connection only.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
