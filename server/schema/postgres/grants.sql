-- Privileges on the suite's database for the application server's three roles (see
-- roles.sql), run by the owner of the database after schema.sql. The client's SQL is not
-- trusted, so each kind of statement runs as a role that can do no more than its job:
--
-- varsel_lectura    the clients' reading statements: SELECT on the report tables, never
--                   on the server's own tables (SV_*), which hold the credential hashes;
-- varsel_escritura  the clients' changing statements, which only advance the document
--                   counters: reads like varsel_lectura, changes GN_CONSE and GN_PERCO;
-- varsel_servidor   the server's own statements: the login reads SV_USUAR and SV_PARAM,
--                   apply-updates writes the notes tables.
--
-- None of them owns anything or may create anything, not even temporary tables. Every
-- statement may run again.

-- Nobody else reaches the database; the three roles may connect, and no more.
DO $$
BEGIN
    EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO varsel_lectura, varsel_escritura, varsel_servidor',
                   current_database());
END
$$;

REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO varsel_lectura, varsel_escritura, varsel_servidor;

GRANT SELECT ON GN_EMPRE, GN_USUAR, GN_UEMPR, GN_DIGIF, GN_DDIGI, GN_DOCUM, GN_CONSE, GN_PERCO,
                NM_ESCAR, AC_TIPCA, AC_NIVEL, NM_MDEJA, BI_CARGO, GN_CCOST, GN_NIVEL, GN_ANIVE,
                BI_EMPLE, AC_PLANT, NM_CONTR, nm_encar, GN_NOTAS, GN_NFILE, GN_CONOT
    TO varsel_lectura, varsel_escritura, varsel_servidor;

GRANT INSERT, UPDATE, DELETE ON GN_CONSE, GN_PERCO TO varsel_escritura;

GRANT SELECT ON SV_USUAR, SV_PARAM TO varsel_servidor;
GRANT INSERT, UPDATE, DELETE ON GN_NOTAS, GN_NFILE, GN_CONOT TO varsel_servidor;
