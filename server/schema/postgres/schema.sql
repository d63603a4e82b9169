-- Schema of the suite's database on PostgreSQL: the same tables, columns, keys and indexes
-- as the SQLite schema, so that every provider answers the same rows and fields on both.
--
-- Types, and why they differ in spelling from SQLite's:
-- VARCHAR(n) where SQLite says CHAR(n): SQLite keeps a text as written, and CHAR(n) on
-- PostgreSQL would pad it with blanks up to n, which the reports would then print;
-- SMALLINT 16-bit, INTEGER 32-bit, DOUBLE PRECISION for FLOAT (employee identifications
-- are whole numbers kept as floating point), DATE, TIMESTAMP(0) for DATETIME (whole
-- seconds, no time zone), TEXT memo, BYTEA binary.
-- Names are unquoted, so PostgreSQL folds them to lower case and the module's SQL, which
-- never quotes a name, finds them in any case. Every statement may run again on a
-- database that already has the schema. Privileges are granted by grants.sql.

-- Companies ------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS GN_EMPRE (
    COD_EMPR  SMALLINT         NOT NULL,
    INI_EMPR  VARCHAR(10),                  -- short name
    NOM_EMPR  VARCHAR(80)      NOT NULL,
    NIT_EMPR  DOUBLE PRECISION NOT NULL,    -- tax identification number
    PAI_EMPR  SMALLINT         NOT NULL DEFAULT 1, -- country, selects the country's digiflags
    BMP_REPO  BYTEA,                        -- logo printed in the report headers
    PRIMARY KEY (COD_EMPR)
);

-- Users of the suite (names and mailboxes; credentials live in SV_USUAR) ----------------

CREATE TABLE IF NOT EXISTS GN_USUAR (
    COD_USUA  VARCHAR(8)       NOT NULL,
    NOM_USUA  VARCHAR(60)      NOT NULL,
    USU_MBOX  VARCHAR(120),                 -- e-mail address, also the SMTP login
    PAS_MBOX  VARCHAR(120),                 -- SMTP password; empty: the user sends no mail
    PRIMARY KEY (COD_USUA)
);

-- Companies each user may work in.
CREATE TABLE IF NOT EXISTS GN_UEMPR (
    COD_USUA  VARCHAR(8)       NOT NULL,
    COD_EMPR  SMALLINT         NOT NULL,
    PRIMARY KEY (COD_USUA, COD_EMPR)
);

-- Digiflags (configuration switches) ------------------------------------------------------

-- Value of a switch; company 0 and country 0 hold the general defaults.
CREATE TABLE IF NOT EXISTS GN_DIGIF (
    COD_VARI  VARCHAR(8)       NOT NULL,
    EMP_VARI  SMALLINT         NOT NULL DEFAULT 0,
    PAI_VARI  SMALLINT         NOT NULL DEFAULT 0,
    DES_VARI  TEXT,
    VAL_VARI  VARCHAR(20),
    PRIMARY KEY (COD_VARI, EMP_VARI, PAI_VARI)
);

-- Switches that apply to each program.
CREATE TABLE IF NOT EXISTS GN_DDIGI (
    COD_PROG  VARCHAR(20)      NOT NULL,
    COD_VARI  VARCHAR(8)       NOT NULL,
    PRIMARY KEY (COD_PROG, COD_VARI)
);

-- Document numbering ------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS GN_DOCUM (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_DOCU  SMALLINT         NOT NULL,
    NOM_DOCU  VARCHAR(60),
    CON_LINE  VARCHAR(1)       NOT NULL DEFAULT 'N', -- 'S': numbered on line from COD_CONS
    COD_CONS  SMALLINT,
    PRIMARY KEY (COD_EMPR, COD_DOCU)
);

CREATE TABLE IF NOT EXISTS GN_CONSE (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_CONS  SMALLINT         NOT NULL,
    NOM_CONS  VARCHAR(60),
    PER_CONS  VARCHAR(1)       NOT NULL,    -- 'P' permanent, 'A' yearly, 'M' monthly
    NUM_CONS  INTEGER          NOT NULL DEFAULT 0, -- current number of a permanent counter
    PRIMARY KEY (COD_EMPR, COD_CONS)
);

-- Numbers of yearly (MES_PERI 0) and monthly counters.
CREATE TABLE IF NOT EXISTS GN_PERCO (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_CONS  SMALLINT         NOT NULL,
    ANO_PERI  SMALLINT         NOT NULL,
    MES_PERI  SMALLINT         NOT NULL,
    NUM_CONS  INTEGER          NOT NULL DEFAULT 0,
    MAX_CONS  INTEGER          NOT NULL DEFAULT 0,
    PRIMARY KEY (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI)
);

-- Look-up tables of the personnel reports -------------------------------------------------

CREATE TABLE IF NOT EXISTS NM_ESCAR (     -- position states
    COD_EMPR  SMALLINT         NOT NULL,
    COD_ESCA  VARCHAR(5)       NOT NULL,
    NOM_ESCA  VARCHAR(40),
    PRIMARY KEY (COD_EMPR, COD_ESCA)
);

CREATE TABLE IF NOT EXISTS AC_TIPCA (     -- position types
    COD_EMPR  SMALLINT         NOT NULL,
    TIP_CARG  VARCHAR(3)       NOT NULL,
    NOM_TIPC  VARCHAR(50)      NOT NULL,
    PRIMARY KEY (COD_EMPR, TIP_CARG)
);

CREATE TABLE IF NOT EXISTS AC_NIVEL (     -- position levels
    COD_EMPR  SMALLINT         NOT NULL,
    COD_NIVE  VARCHAR(2)       NOT NULL,
    NOM_NIVE  VARCHAR(40),
    PRIMARY KEY (COD_EMPR, COD_NIVE)
);

CREATE TABLE IF NOT EXISTS NM_MDEJA (     -- leaving reasons
    COD_EMPR  SMALLINT         NOT NULL,
    COD_MDEJ  VARCHAR(5)       NOT NULL,
    NOM_MDEJ  VARCHAR(40),
    PRIMARY KEY (COD_EMPR, COD_MDEJ)
);

CREATE TABLE IF NOT EXISTS BI_CARGO (     -- position titles
    COD_EMPR  SMALLINT         NOT NULL,
    COD_CARG  VARCHAR(6)       NOT NULL,
    NOM_CARG  VARCHAR(40)      NOT NULL,
    COD_NIVE  VARCHAR(2),                   -- level, AC_NIVEL
    PRIMARY KEY (COD_EMPR, COD_CARG)
);

CREATE TABLE IF NOT EXISTS GN_CCOST (     -- cost centres
    COD_EMPR  SMALLINT         NOT NULL,
    COD_CCOS  SMALLINT         NOT NULL,
    NOM_CCOS  VARCHAR(90)      NOT NULL,
    PRIMARY KEY (COD_EMPR, COD_CCOS)
);

-- Organisation tree ------------------------------------------------------------------------

-- Dependencies (units) of a tree, by level number NUM_NIVE and level kind IDE_NIVE.
CREATE TABLE IF NOT EXISTS GN_NIVEL (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_ARBO  SMALLINT         NOT NULL,    -- tree
    IDE_ARBO  SMALLINT         NOT NULL,    -- version of the tree
    NUM_NIVE  SMALLINT         NOT NULL,    -- depth, 1 at the root
    IDE_NIVE  SMALLINT         NOT NULL,
    COD_NIVE  SMALLINT         NOT NULL,
    NOM_NIVE  VARCHAR(90)      NOT NULL,
    PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, IDE_NIVE, COD_NIVE)
);

-- Nodes of a tree; RMT_ANIV is the node's sequence, RMT_PADR its parent's.
CREATE TABLE IF NOT EXISTS GN_ANIVE (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_ARBO  SMALLINT         NOT NULL,
    IDE_ARBO  SMALLINT         NOT NULL,
    RMT_ANIV  INTEGER          NOT NULL,
    NUM_NIVE  SMALLINT         NOT NULL,
    IDE_NIVE  SMALLINT         NOT NULL,
    COD_NIVE  SMALLINT         NOT NULL,
    RMT_PADR  INTEGER,
    PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV)
);

-- Employees, staff establishment, contracts, acting assignments --------------------------

CREATE TABLE IF NOT EXISTS BI_EMPLE (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_EMPL  DOUBLE PRECISION NOT NULL,    -- identification number
    NOM_EMPL  VARCHAR(25),
    APE_EMPL  VARCHAR(40)      NOT NULL,
    SEX_EMPL  VARCHAR(1),                   -- 'F' / 'M'
    FEC_NACI  DATE,
    PRIMARY KEY (COD_EMPR, COD_EMPL)
);

-- Positions of the staff establishment; COD_EMPL is the holder, null while vacant.
CREATE TABLE IF NOT EXISTS AC_PLANT (
    COD_EMPR  SMALLINT         NOT NULL,
    RMT_PLAN  INTEGER          NOT NULL,    -- position number
    COD_EMPL  DOUBLE PRECISION,
    COD_CARG  VARCHAR(6)       NOT NULL,
    COD_ESCA  VARCHAR(5),                   -- state, NM_ESCAR
    TIP_CARG  VARCHAR(3),                   -- type, AC_TIPCA
    COD_CCOS  SMALLINT,
    COD_ARBO  SMALLINT,
    IDE_ARBO  SMALLINT,
    RMT_NIVE  INTEGER,                      -- organisation node, GN_ANIVE.RMT_ANIV
    FUN_CARG  TEXT,                         -- duties
    OBS_ERVA  VARCHAR(120),
    COD_RTEM  DOUBLE PRECISION,             -- temporary replacement of the holder
    PRIMARY KEY (COD_EMPR, RMT_PLAN)
);
CREATE INDEX IF NOT EXISTS AC_PLANT_HOLDER ON AC_PLANT (COD_EMPR, COD_EMPL, RMT_PLAN);

-- Contracts; RMT_PLAN is the position the contract is for. IND_ACTI 'A' active,
-- 'I' ended (COD_MDEJ then says why). FEC_VENC is empty for open-ended contracts.
CREATE TABLE IF NOT EXISTS NM_CONTR (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_EMPL  DOUBLE PRECISION NOT NULL,
    NRO_CONT  VARCHAR(12)      NOT NULL,
    TIP_CONT  VARCHAR(1),
    COD_CARG  VARCHAR(6),
    COD_ESCA  VARCHAR(5),
    COD_CCOS  SMALLINT,
    COD_MDEJ  VARCHAR(5),
    FEC_CONT  TIMESTAMP(0),                 -- signed
    FEC_INGR  TIMESTAMP(0),                 -- starts
    FEC_VENC  TIMESTAMP(0),                 -- expires
    COD_ARBO  SMALLINT,
    IDE_ARBO  SMALLINT,
    RMT_NIVE  INTEGER,
    RMT_PLAN  INTEGER,
    SUE_BASI  DOUBLE PRECISION,
    IND_SIND  VARCHAR(1),                   -- union member 'S' / 'N'
    IND_ACTI  VARCHAR(1),
    PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT)
);
CREATE INDEX IF NOT EXISTS NM_CONTR_POSITION ON NM_CONTR (COD_EMPR, COD_EMPL, RMT_PLAN);
CREATE INDEX IF NOT EXISTS NM_CONTR_START ON NM_CONTR (COD_EMPR, FEC_INGR);
CREATE INDEX IF NOT EXISTS NM_CONTR_EXPIRY ON NM_CONTR (COD_EMPR, FEC_VENC);

-- Acting assignments: the employee COD_EMPL, under contract NRO_CONT, takes over position
-- RMT_PLAN (title COD_CARG) in place of employee COD_EMRE, who holds RMT_PLAR (COD_CARR).
CREATE TABLE IF NOT EXISTS nm_encar (
    COD_EMPR  SMALLINT         NOT NULL,
    COD_EMPL  DOUBLE PRECISION NOT NULL,
    NRO_CONT  VARCHAR(12)      NOT NULL,
    SEC_ENCA  SMALLINT         NOT NULL,    -- sequence within the contract
    TIP_ENCA  VARCHAR(1)       NOT NULL,
    RMT_PLAN  INTEGER          NOT NULL,
    COD_CARG  VARCHAR(6),
    COD_ESCA  VARCHAR(5),
    COD_EMRE  DOUBLE PRECISION NOT NULL,
    COD_CARR  VARCHAR(6),
    RMT_PLAR  INTEGER          NOT NULL,
    FEC_INIC  TIMESTAMP(0)     NOT NULL,
    FEC_FINA  TIMESTAMP(0)     NOT NULL,
    IND_ESTA  VARCHAR(1)       NOT NULL,    -- 'A' in force, 'T' finished
    SUE_BASI  DOUBLE PRECISION NOT NULL,
    SUE_BASR  DOUBLE PRECISION NOT NULL,
    PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, SEC_ENCA)
);
CREATE INDEX IF NOT EXISTS NM_ENCAR_REPLACED ON nm_encar (COD_EMPR, COD_EMRE);
CREATE INDEX IF NOT EXISTS NM_ENCAR_START ON nm_encar (COD_EMPR, FEC_INIC);

-- Notes ----------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS GN_NOTAS (
    FOR_NOTA  VARCHAR(20)      NOT NULL,    -- form key
    RMT_NOTA  INTEGER          NOT NULL,    -- number within the form key
    CAM_NOTA  VARCHAR(8),                   -- field key, null for notes of the whole form
    CON_CAMP  VARCHAR(255),                 -- field value
    ALE_NOTA  VARCHAR(1),
    TIP_ALER  VARCHAR(1),                   -- 'G' every user, 'U' the author only
    FEC_ALER  TIMESTAMP(0),
    CUM_ALER  VARCHAR(1),
    TEM_NOTA  VARCHAR(50),
    PRI_ALER  VARCHAR(1),
    COR_ALER  VARCHAR(1),
    USU_NOTA  VARCHAR(8),
    USU_ALTE  VARCHAR(8),
    FEC_NOTA  TIMESTAMP(0),
    DES_NOT1  VARCHAR(50),
    DES_NOT2  VARCHAR(50),
    DES_NOT3  VARCHAR(50),
    DES_NOT4  VARCHAR(50),
    DES_NOT5  VARCHAR(50),
    MOS_NOTA  VARCHAR(1),
    LIT_NOTA  TEXT,
    ACT_USUA  VARCHAR(8),
    ACT_HORA  TIMESTAMP(0),
    ACT_ESTA  VARCHAR(1),
    PRIMARY KEY (FOR_NOTA, RMT_NOTA)
);

CREATE TABLE IF NOT EXISTS GN_NFILE (     -- attached files, by path
    ACT_USUA  VARCHAR(8),
    ACT_HORA  TIMESTAMP(0),
    ACT_ESTA  VARCHAR(1),
    FOR_NOTA  VARCHAR(20)      NOT NULL,
    RMT_NOTA  INTEGER          NOT NULL,
    RUT_FILE  VARCHAR(250)     NOT NULL,
    DES_FILE  VARCHAR(255),
    PRIMARY KEY (FOR_NOTA, RMT_NOTA, RUT_FILE)
);

CREATE TABLE IF NOT EXISTS GN_CONOT (     -- employees linked to a note
    ACT_USUA  VARCHAR(8),
    ACT_HORA  TIMESTAMP(0),
    ACT_ESTA  VARCHAR(1),
    FOR_NOTA  VARCHAR(20)      NOT NULL,
    RMT_NOTA  INTEGER          NOT NULL,
    COD_EMPR  SMALLINT         NOT NULL,
    COD_EMPL  DOUBLE PRECISION NOT NULL,
    PRIMARY KEY (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL)
);

-- The application server's own tables ------------------------------------------------------
-- Never reachable through a provider: they hold the credential hashes.

-- Login data of each user. PER_USUA is the permission string in the launch layout:
-- the user's default company code, the user-type letter ('C' permissions per program,
-- 'D' may always execute, 'A' auditor) and the permission letters that follow it.
CREATE TABLE IF NOT EXISTS SV_USUAR (
    COD_USUA  VARCHAR(8)       NOT NULL,    -- GN_USUAR.COD_USUA
    HAS_CRED  VARCHAR(128)     NOT NULL,    -- salted argon2id hash of the credential
    PER_USUA  VARCHAR(20)      NOT NULL,
    BLO_USUA  VARCHAR(1)       NOT NULL DEFAULT 'N', -- 'S': access blocked
    MEN_BLOQ  VARCHAR(255),                 -- message shown to a blocked user
    FEC_CRED  TIMESTAMP(0),                 -- when the credential was last set
    PRIMARY KEY (COD_USUA)
);

-- Settings of the server's login answer, by name (see the rows the demo data writes:
-- FORMATO_FECHA, HILOS, TRAZA, DATO_LOGIN12, EXIGE_LANZAMIENTO).
CREATE TABLE IF NOT EXISTS SV_PARAM (
    NOM_PARA  VARCHAR(40)      NOT NULL,
    VAL_PARA  VARCHAR(255),
    DES_PARA  VARCHAR(255),
    PRIMARY KEY (NOM_PARA)
);

-- Sessions of the application servers. Every server on this database honours a session
-- any of them opened: the token's public number finds the row, the hash of its secret
-- proves it (the secret itself is never stored). ULT_USO is the last call, in
-- milliseconds since 1970 (UTC), by which idle sessions end and a user's oldest session
-- gives way.
CREATE TABLE IF NOT EXISTS SV_SESIO (
    NUM_SESI  VARCHAR(32)      NOT NULL,
    HAS_SECR  VARCHAR(64)      NOT NULL,    -- BLAKE2b of the token's secret, hexadecimal
    COD_USUA  VARCHAR(8)       NOT NULL,
    EMP_ELEG  INTEGER          NOT NULL DEFAULT -1, -- the company AsignaEmpresa chose
    ULT_USO   BIGINT           NOT NULL,
    PRIMARY KEY (NUM_SESI)
);
CREATE INDEX IF NOT EXISTS SV_SESIO_USUARIO ON SV_SESIO (COD_USUA, ULT_USO);

-- Change logs already stored, by the key their client gave the apply: a retried apply
-- answers what the first one stored instead of storing it again. The row is written in
-- the apply's own transaction, so it exists exactly when the changes do.
CREATE TABLE IF NOT EXISTS SV_APLIC (
    CLA_APLI  VARCHAR(64)      NOT NULL,
    COD_USUA  VARCHAR(8)       NOT NULL,
    FEC_APLI  BIGINT           NOT NULL,    -- seconds since 1970 (UTC)
    RES_APLI  TEXT,                         -- what the apply answered
    PRIMARY KEY (CLA_APLI)
);
