-- Privileges on the suite's database for the application server's three roles (see
-- roles.sql), run by the owner of the database after schema.sql. The client's SQL is not
-- trusted, so each kind of statement runs as a role that can do no more than its job:
--
-- varsel_lectura    the clients' reading statements: SELECT on the report tables, never
--                   on the server's own tables (SV_*), which hold the credential hashes;
-- varsel_escritura  the clients' changing statements, which only advance the document
--                   counters: reads like varsel_lectura, changes GN_CONSE and GN_PERCO;
-- varsel_servidor   the server's own statements: the login reads SV_USUAR and SV_PARAM,
--                   apply-updates writes the notes tables and the keys of the applies
--                   (SV_APLIC), and the sessions live in SV_SESIO.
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

GRANT SELECT ON GN_EMPRE, GN_UEMPR, GN_DIGIF, GN_DDIGI, GN_DOCUM, GN_CONSE, GN_PERCO,
                NM_ESCAR, AC_TIPCA, AC_NIVEL, NM_MDEJA, BI_CARGO, GN_CCOST, GN_NIVEL, GN_ANIVE,
                BI_EMPLE, AC_PLANT, NM_CONTR, nm_encar, GN_NOTAS, GN_NFILE, GN_CONOT
    TO varsel_lectura, varsel_escritura, varsel_servidor;

GRANT INSERT, UPDATE, DELETE ON GN_CONSE, GN_PERCO TO varsel_escritura;

GRANT SELECT ON SV_USUAR, SV_PARAM TO varsel_servidor;
GRANT INSERT, UPDATE, DELETE ON GN_NOTAS, GN_NFILE, GN_CONOT TO varsel_servidor;
-- The sessions every server honours, and the keys of the applies already stored.
GRANT SELECT, INSERT, UPDATE, DELETE ON SV_SESIO, SV_APLIC TO varsel_servidor;

-- The companies are a boundary. The server opens every statement's transaction with the
-- code of the session's user in the setting varsel.usuario (set_config(..., true): it
-- ends with the transaction); the policies below let each statement see, and write, only
-- the rows of that user's companies, whatever its text. The roles do not own the tables
-- and have no BYPASSRLS, so the policies hold for them; without a user they see nothing
-- of any company. The client's text cannot change the setting: the server refuses SET,
-- RESET and set_config before anything reaches the database.

-- The companies of the transaction's user. It reads GN_UEMPR with its owner's rights, past
-- that table's own policy; a policy asks it through IN (SELECT ...), which PostgreSQL
-- computes once per statement.
CREATE OR REPLACE FUNCTION varsel_empresas_usuario() RETURNS SETOF smallint
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp
AS $$
    SELECT cod_empr FROM gn_uempr WHERE upper(cod_usua) = upper(current_setting('varsel.usuario', true))
$$;
REVOKE ALL ON FUNCTION varsel_empresas_usuario() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION varsel_empresas_usuario() TO varsel_lectura, varsel_escritura, varsel_servidor;

DO $$
DECLARE
    -- Every table with a company column, and that column: the digiflags keep the general
    -- defaults under company 0, which every user reads.
    company_tables CONSTANT text[][] := ARRAY[
        ['gn_empre', 'cod_empr'], ['gn_docum', 'cod_empr'], ['gn_conse', 'cod_empr'], ['gn_perco', 'cod_empr'],
        ['nm_escar', 'cod_empr'], ['ac_tipca', 'cod_empr'], ['ac_nivel', 'cod_empr'], ['nm_mdeja', 'cod_empr'],
        ['bi_cargo', 'cod_empr'], ['gn_ccost', 'cod_empr'], ['gn_nivel', 'cod_empr'], ['gn_anive', 'cod_empr'],
        ['bi_emple', 'cod_empr'], ['ac_plant', 'cod_empr'], ['nm_contr', 'cod_empr'], ['nm_encar', 'cod_empr'],
        ['gn_conot', 'cod_empr'], ['gn_digif', 'emp_vari']];
    rule text;
    i int;
BEGIN
    FOR i IN 1 .. array_length(company_tables, 1) LOOP
        rule := format('%I IN (SELECT varsel_empresas_usuario())', company_tables[i][2]);
        IF company_tables[i][1] = 'gn_digif' THEN
            rule := format('%I = 0 OR %s', company_tables[i][2], rule);
        END IF;
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', company_tables[i][1]);
        EXECUTE format('DROP POLICY IF EXISTS empresas_del_usuario ON %I', company_tables[i][1]);
        EXECUTE format('CREATE POLICY empresas_del_usuario ON %I USING (%s) WITH CHECK (%s)',
                       company_tables[i][1], rule, rule);
    END LOOP;
END
$$;

-- Which companies a user may work in is the user's own business.
ALTER TABLE gn_uempr ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS empresas_del_usuario ON gn_uempr;
CREATE POLICY empresas_del_usuario ON gn_uempr
    USING (upper(cod_usua) = upper(current_setting('varsel.usuario', true)));

-- Every user's name and mailbox address is for all to see (the alternate-user list, the
-- recipient of a note's mail); a mailbox password only for its own user. The roles may read
-- every column of GN_USUAR but that one, and find first on their search path (set by the
-- server's connections) a view of the same name that shows the password of the
-- transaction's user alone.
REVOKE SELECT ON GN_USUAR FROM varsel_lectura, varsel_escritura, varsel_servidor;
GRANT SELECT (COD_USUA, NOM_USUA, USU_MBOX) ON GN_USUAR TO varsel_lectura, varsel_escritura, varsel_servidor;
CREATE SCHEMA IF NOT EXISTS varsel_usuario;
REVOKE ALL ON SCHEMA varsel_usuario FROM PUBLIC;
GRANT USAGE ON SCHEMA varsel_usuario TO varsel_lectura, varsel_escritura, varsel_servidor;
CREATE OR REPLACE VIEW varsel_usuario.gn_usuar WITH (security_barrier) AS
    SELECT cod_usua, nom_usua, usu_mbox,
           CAST(CASE WHEN upper(cod_usua) = upper(current_setting('varsel.usuario', true)) THEN pas_mbox END
                AS VARCHAR(120)) AS pas_mbox
      FROM public.gn_usuar;
GRANT SELECT ON varsel_usuario.gn_usuar TO varsel_lectura, varsel_escritura, varsel_servidor;
